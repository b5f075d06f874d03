// The job index's lines as the service writes them and the viewer reads them.

#include "common/OrvelJobIndexFormat.h"

#include <gtest/gtest.h>

#include <chrono>

namespace orvel::test {
namespace {

TEST(JobIndexFormatTest, LinesWrittenReadBackAsTheyWere) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const TSessionEnding endings[] = {TSessionEnding::Closed,   TSessionEnding::Timeout, TSessionEnding::Idle,
                                    TSessionEnding::Takeover, TSessionEnding::Stopped, TSessionEnding::WriteFailed};
  std::uint64_t start = 0;
  for (const TSessionEnding ending : endings) {
    const TJobLine job{start,
                       start + 17,
                       15,
                       FormatJobTime(now),
                       FormatJobTime(now + 90min),
                       "10.0.0.7:1025",
                       std::string(EndingWord(ending)),
                       "0123456789abcdef0123456789abcdef"};
    const std::string line = FormatJobLine(job);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    EXPECT_EQ(ParseJobLine(line), job) << line;
    EXPECT_EQ(ParseJobLine(line + "\r"), job) << "a line read up to its LF";
    start += 17;
  }
  // A job that received nothing, at the start of an empty printout.
  const TJobLine empty{0, 0, 0, FormatJobTime(now), FormatJobTime(now), "1.2.3.4:1", "closed",
                       std::string(32, '0')};
  EXPECT_EQ(ParseJobLine(FormatJobLine(empty)), empty);
}

TEST(JobIndexFormatTest, LinesOutOfFormAreRefused) {
  const std::string time = "2026-12-15T10:42:03.123+01:00";
  const std::string hash(32, 'a');
  const std::string good = "0\t5\t5\t" + time + "\t" + time + "\t10.0.0.7:1025\tclosed\t" + hash;
  ASSERT_TRUE(ParseJobLine(good));
  const std::string cases[] = {
      "",
      "garbage\tline",
      good + "\textra",
      "-1\t5\t5\t" + time + "\t" + time + "\tp\tclosed\t" + hash,
      "0\t5x\t5\t" + time + "\t" + time + "\tp\tclosed\t" + hash,
      "0\t5\t18446744073709551616\t" + time + "\t" + time + "\tp\tclosed\t" + hash,  // past 64 bits
      "0\t5\t5\t2026-12-15 10:42:03\t" + time + "\tp\tclosed\t" + hash,
      "0\t5\t5\t" + time + "\t" + time + "\t\tclosed\t" + hash,
      "0\t5\t5\t" + time + "\t" + time + "\tp\t\t" + hash,
      "0\t5\t5\t" + time + "\t" + time + "\tp\tclosed\t" + std::string(32, 'A'),
      "0\t5\t5\t" + time + "\t" + time + "\tp\tclosed\t" + std::string(31, 'a'),
  };
  for (const std::string& line : cases) EXPECT_FALSE(ParseJobLine(line)) << line;
}

TEST(JobIndexFormatTest, OnlyTheHeaderOfThisVersionIntroducesAnIndex) {
  EXPECT_EQ(JobIndexHeaderProblem(kJobIndexHeader), std::nullopt);
  EXPECT_EQ(JobIndexHeaderProblem("#orvel-jobs\t1"), std::nullopt);
  const struct {
    const char* line;
    const char* problem;
  } cases[] = {
      {"", "it has no header"},
      {"#orvel-jobs", "it has no header"},
      {"#orvel-jobsx\t1", "it has no header"},
      {"0\t5\t5", "it has no header"},
      {"#orvel-jobs\t2\tstart", "its format version is not 1"},
      {"#orvel-jobs\t\t1", "its format version is not 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(JobIndexHeaderProblem(c.line), c.problem) << c.line;
}

}  // namespace
}  // namespace orvel::test
