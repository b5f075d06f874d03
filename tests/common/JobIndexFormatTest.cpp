// The job index's lines as the service writes them and the viewer reads them.

#include "common/OrvelJobIndexFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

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
                       "0123456789abcdef0123456789abcdef",
                       ending == TSessionEnding::WriteFailed ? std::nullopt : std::optional<std::uint64_t>(start)};
    const std::string line = FormatJobLine(job);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    EXPECT_EQ(ParseJobLine(line), job) << line;
    EXPECT_EQ(ParseJobLine(line + "\r"), job) << "a line read up to its LF";
    start += 17;
  }
  // A job that received nothing, at the start of an empty printout.
  const TJobLine empty{0, 0, 0, FormatJobTime(now), FormatJobTime(now), "1.2.3.4:1", "closed",
                       std::string(32, '0'), 0};
  EXPECT_EQ(ParseJobLine(FormatJobLine(empty)), empty);
}

TEST(JobIndexFormatTest, LinesOfTheFirstVersionAreJobsWithoutARecord) {
  const std::string time = "2026-12-15T10:42:03.123+01:00";
  const std::string first = "0\t5\t5\t" + time + "\t" + time + "\t10.0.0.7:1025\tclosed\t" + std::string(32, 'a');
  const auto job = ParseJobLine(first);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->LineEnds, std::nullopt);
  EXPECT_EQ(ParseJobLine(first + "\t-")->LineEnds, std::nullopt);
  EXPECT_EQ(ParseJobLine(first + "\t0")->LineEnds, 0u);
  EXPECT_EQ(ParseJobLine(first + "\t812")->LineEnds, 812u);
}

TEST(JobIndexFormatTest, LinesOutOfFormAreRefused) {
  const std::string time = "2026-12-15T10:42:03.123+01:00";
  const std::string hash(32, 'a');
  const std::string good = "0\t5\t5\t" + time + "\t" + time + "\t10.0.0.7:1025\tclosed\t" + hash;
  ASSERT_TRUE(ParseJobLine(good));
  const std::string cases[] = {
      "",
      "garbage\tline",
      good + "\t",
      good + "\t5x",
      good + "\t5\textra",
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
  EXPECT_EQ(JobIndexHeaderProblem("#orvel-jobs\t1\tstart\tend"), std::nullopt);
  const struct {
    const char* line;
    const char* problem;
  } cases[] = {
      {"", "it has no header"},
      {"#orvel-jobs", "it has no header"},
      {"#orvel-jobsx\t1", "it has no header"},
      {"0\t5\t5", "it has no header"},
      {"#orvel-jobs\t3\tstart", "its format version is not 1 or 2"},
      {"#orvel-jobs\t\t1", "its format version is not 1 or 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(JobIndexHeaderProblem(c.line), c.problem) << c.line;
}

// The record's lines as the index holds them, each with its CR LF.
std::string RecordText(TLineEndRecordWriter& writer, const std::vector<std::pair<std::uint64_t, bool>>& chunks) {
  std::string text;
  for (const auto& [size, added] : chunks) {
    writer.Chunk(size, added);
    for (std::string line; !(line = writer.TakeFullLine()).empty();) text.append(line).append("\r\n");
  }
  if (const std::string last = writer.TakeLastLine(); !last.empty()) text.append(last).append("\r\n");
  return text;
}

struct TReadResult {
  std::vector<std::uint64_t> Places;
  bool Damaged = false;
};

TReadResult ReadRecord(std::string_view text, std::size_t piece = 7) {
  TLineEndRecordReader reader([&text, piece](char* buffer, std::size_t size) {
    const std::size_t n = std::min({size, piece, text.size()});
    std::copy_n(text.data(), n, buffer);
    text.remove_prefix(n);
    return n;
  });
  TReadResult result;
  while (const auto place = reader.Next()) result.Places.push_back(*place);
  result.Damaged = reader.Damaged();
  return result;
}

TEST(JobIndexFormatTest, RecordOfAddedLineEndsReadsBackThePlaces) {
  TLineEndRecordWriter writer;
  EXPECT_EQ(RecordText(writer, {{5, false}, {3, false}}), "") << "no line end added";
  EXPECT_TRUE(ReadRecord("").Places.empty());
  // Runs of one distance, distances across chunks without an added line
  // end, and counts of one to many digits.
  std::vector<std::pair<std::uint64_t, bool>> chunks = {{1460, true}, {1460, true}, {1460, true}, {7, false},
                                                        {1453, true}, {1, true},    {1ull << 40, true}};
  for (int i = 0; i < 3000; ++i) chunks.emplace_back(1 + i % 5, true);
  for (int i = 0; i < 100000; ++i) chunks.emplace_back(4096, true);
  writer.Reset();
  const std::string text = RecordText(writer, chunks);
  std::vector<std::uint64_t> expected;
  std::uint64_t received = 0;
  for (const auto& [size, added] : chunks)
    if (received += size; added) expected.push_back(received);
  const TReadResult read = ReadRecord(text);
  EXPECT_FALSE(read.Damaged);
  EXPECT_EQ(read.Places, expected);
  // Every line but the last full, none longer; the long run costs a few
  // characters.
  EXPECT_EQ(text.find("\r\n"), kRecordLineLength + 1);
  EXPECT_LT(text.size(), 3000 * 2 + 400) << "about two characters a chunk of a few bytes";
}

TEST(JobIndexFormatTest, DamagedRecordsAreToldApart) {
  TLineEndRecordWriter writer;
  const std::string good = RecordText(writer, {{1460, true}, {300, true}, {300, true}});
  ASSERT_FALSE(ReadRecord(good).Damaged);
  const std::string cases[] = {
      std::string("x").append(good, 1),            // not a record line
      good.substr(0, good.size() - 1),             // its last line end cut
      good.substr(0, 3).append("\r\n"),            // a number cut short
      std::string(1, '+').append(14, '_').append("A\r\n"),  // past 64 bits
      "+A\r\n",                               // a distance of 0
      "+B\r\n",                               // a repeat count missing
      "+a\r\x0a+\r\n+*\r\n",                   // a character out of the set
      "+a\n",                                 // an LF without its CR
  };
  for (const std::string& text : cases) EXPECT_TRUE(ReadRecord(text).Damaged) << text;
}

}  // namespace
}  // namespace orvel::test
