#pragma once
// Reads a job index back for the tests, checking its header and the form of
// every line on the way.

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace orvel::test {

struct JobLine {
  std::uint64_t start = 0, end = 0, received = 0;
  std::string started, ended, peer, ending, hash;
  std::string lineEnds;  // as written: the record's size or "-"
  std::string record;    // the record lines before the job's, with their CR LF
};

inline std::vector<std::string> SplitText(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (auto at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The job lines of an index, each with the record lines right before it; a
// missing header, a line without its CR LF, with fields out of form or a
// record of another size than its job line says fail the test.
inline std::vector<JobLine> JobLines(const std::string& index) {
  std::vector<std::string> lines = SplitText(index, "\r\n");
  EXPECT_EQ(lines.back(), "") << "the index ends with a whole line";
  lines.pop_back();
  std::vector<JobLine> jobs;
  if (lines.empty()) {
    ADD_FAILURE() << "no header";
    return jobs;
  }
  EXPECT_EQ(lines[0],
            "#orvel-jobs\t2\tstart\tend\treceived\tstarted\tended\tpeer\tending\txxh3-128\tline-ends");
  const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)");
  std::string record;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].starts_with("+")) {
      record += lines[i] + "\r\n";
      continue;
    }
    const auto f = SplitText(lines[i], "\t");
    if (f.size() != 9) {
      ADD_FAILURE() << "fields of " << lines[i];
      continue;
    }
    EXPECT_TRUE(std::regex_match(f[3], time)) << f[3];
    EXPECT_TRUE(std::regex_match(f[4], time)) << f[4];
    EXPECT_TRUE(std::regex_match(f[7], std::regex("[0-9a-f]{32}"))) << f[7];
    if (f[8] != "-") {
      EXPECT_EQ(f[8], std::to_string(record.size())) << "the record before " << lines[i];
    }
    jobs.push_back(
        {std::stoull(f[0]), std::stoull(f[1]), std::stoull(f[2]), f[3], f[4], f[5], f[6], f[7], f[8], record});
    record.clear();
  }
  return jobs;
}

}  // namespace orvel::test
