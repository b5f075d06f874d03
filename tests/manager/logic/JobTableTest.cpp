// The compact job table: the jobs the index says, however its bytes arrive,
// with oversized fields counted instead of kept.

#include <gtest/gtest.h>

#include <cstdio>

#include "manager/JobTable.h"

namespace orvel::test {
namespace {

const std::string kHeader = "#orvel-jobs\t1\tstart\tend\treceived\tstarted\tended\tpeer\tending\txxh3-128\r\n";

std::string Job(int start, int end, const std::string& peer = "10.0.0.7:1025", char hash = 'a',
                const std::string& started = "2026-12-15T10:42:03.123+01:00") {
  return std::to_string(start) + "\t" + std::to_string(end) + "\t" + std::to_string(end - start) + "\t" + started +
         "\t2026-12-15T10:42:04.500-03:30\t" + peer + "\tclosed\t" + std::string(32, hash) + "\r\n";
}

std::vector<TJob> JobsOf(const TJobTable& table) {
  std::vector<TJob> jobs;
  for (std::size_t i = 0; i < table.Count(); ++i) jobs.push_back(table.Job(i));
  return jobs;
}

void ExpectSameJobs(const std::vector<TJob>& got, const std::vector<TJob>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("job " + std::to_string(i + 1));
    EXPECT_EQ(got[i].Start, expected[i].Start);
    EXPECT_EQ(got[i].End, expected[i].End);
    EXPECT_EQ(got[i].Received, expected[i].Received);
    EXPECT_EQ(got[i].Started, expected[i].Started);
    EXPECT_EQ(got[i].Ended, expected[i].Ended);
    EXPECT_EQ(got[i].Peer, expected[i].Peer);
    EXPECT_EQ(got[i].Ending, expected[i].Ending);
    EXPECT_EQ(got[i].DuplicateOf, expected[i].DuplicateOf);
    EXPECT_EQ(got[i].LineAt, expected[i].LineAt);
    EXPECT_EQ(got[i].KeepsLineEnds, expected[i].KeepsLineEnds);
  }
}

// Jobs of every kind the table packs differently: more than a block's
// worth, hashes met again far apart, lines that are no jobs, odd times,
// peers with and without a port that comes back the same, offsets past
// 4 GiB, jobs received empty, and jobs of both versions, those of the
// current one after record lines of up to the longest length.
std::string VariedIndex(std::uint64_t& printoutSize) {
  const char* const peers[] = {"10.0.0.7:1025", "[fe80::1]:9100", "10.0.0.8:01025", "host", "10.0.0.9:65536", ":"};
  std::string text = kHeader;
  std::uint64_t at = 0;
  for (int job = 0; job < 300; ++job) {
    if (job % 13 == 5) text += "not\ta\tjob\r\n";
    const std::string record =
        std::string(1, '+').append(static_cast<std::size_t>(job % 4 == 1 ? 400 : job % 9), 'Q').append("\r\n");
    if (job % 2) text += record;
    const std::uint64_t start = at + (job % 3 == 0 ? 0 : 5) + (job == 150 ? 5ull << 30 : 0);
    const std::uint64_t end = start + static_cast<std::uint64_t>(job % 4 == 0 ? 0 : 100 + job);
    char hash[33];
    std::snprintf(hash, sizeof hash, "%032x", job % 5 == 0 ? job % 7 : job);
    const std::string started = job % 11 == 0 ? "2026-12-15T10:42:03+01:00" : "2026-12-15T10:42:03.123+01:00";
    text += std::to_string(start) + "\t" + std::to_string(end) + "\t" + std::to_string(end - start) + "\t" + started +
            "\t2026-12-1" + std::to_string(5 + job % 3) + "T09:00:00.000-03:30\t" + peers[static_cast<std::size_t>(job) % std::size(peers)] +
            "\t" + (job % 2 ? "closed" : "timeout") + "\t" + hash +
            (job % 2 ? std::string(1, '\t').append(std::to_string(record.size())) : job % 3 ? "\t-" : "") + "\r\n";
    at = end;
  }
  printoutSize = at;
  return text;
}

// The service appends to the index while it is shown: whatever bytes the
// viewer finds at each look, the table is what one read of them gives,
// and an unended last line waits for its end.
TEST(JobTable, GrowsByAppendedBytesToWhatOneWholeReadGives) {
  std::uint64_t printoutSize = 0;
  const std::string text = VariedIndex(printoutSize);
  const TJobTable whole = ReadJobTable(text, printoutSize);
  ASSERT_TRUE(whole.Ignored().empty());
  ASSERT_EQ(whole.Count(), 300u);
  for (std::size_t cut = 0; cut < text.size(); cut += 997) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    TJobTableReader reader(printoutSize);
    reader.Add(std::string_view(text).substr(0, cut));
    const std::string wholeLines = text.substr(0, text.rfind('\n', cut == 0 ? 0 : cut - 1) + 1);
    const TJobTable before = ReadJobTable(cut == 0 ? "" : wholeLines, printoutSize);
    ExpectSameJobs(JobsOf(reader.Table()), JobsOf(before));
    EXPECT_EQ(reader.Table().Skipped(), before.Skipped());
    reader.Add(std::string_view(text).substr(cut));
    ExpectSameJobs(JobsOf(reader.Table()), JobsOf(whole));
    EXPECT_EQ(reader.Table().Skipped(), whole.Skipped());
  }
  // Each job as the generator wrote it: the packing gives back every peer
  // and time as written, offsets past 4 GiB, and the first of each hash.
  const char* const peers[] = {"10.0.0.7:1025", "[fe80::1]:9100", "10.0.0.8:01025", "host", "10.0.0.9:65536", ":"};
  for (std::size_t i = 0; i < whole.Count(); ++i) {
    SCOPED_TRACE("job " + std::to_string(i));
    const TJob job = whole.Job(i);
    EXPECT_EQ(job.Peer, peers[i % std::size(peers)]);
    EXPECT_EQ(job.Started, i % 11 == 0 ? "2026-12-15T10:42:03+01:00" : "2026-12-15T10:42:03.123+01:00");
    EXPECT_EQ(job.Ended, "2026-12-1" + std::to_string(5 + i % 3) + "T09:00:00.000-03:30");
    EXPECT_EQ(job.Ending, i % 2 ? "closed" : "timeout");
    EXPECT_EQ(job.Received, i % 4 == 0 ? 0u : 100 + i);
    EXPECT_EQ(job.End - job.Start, job.Received);
    EXPECT_EQ(job.Start > (5ull << 30), i >= 150);
    if (i % 2) {
      EXPECT_TRUE(job.KeepsLineEnds);
    }
  }
  EXPECT_EQ(whole.Job(15).DuplicateOf, 2u) << "the hash of job 2";
  EXPECT_EQ(whole.Job(35).DuplicateOf, 0u) << "job 1 has that hash but was received empty";
  EXPECT_EQ(whole.Job(70).DuplicateOf, 36u);
}

TEST(JobTable, GrowsWithThePrintoutAndIsIgnoredWholeOnceAnAppendedJobDoesNotFit) {
  TJobTableReader reader(10);
  reader.Add(kHeader.substr(0, 5));
  EXPECT_EQ(reader.Table().Ignored(), "it has no header") << "not before its line ends";
  reader.Add(kHeader.substr(5) + Job(0, 10));
  EXPECT_TRUE(reader.Table().Ignored().empty());
  reader.SetPrintoutSize(30);
  reader.Add(Job(10, 30));
  EXPECT_EQ(reader.Table().Count(), 2u);
  EXPECT_EQ(reader.Table().Row(1).Duplicate, "= 1");
  reader.Add(Job(30, 31) + Job(30, 30));
  EXPECT_EQ(reader.Table().Ignored(), "job 3 does not fit the printout");
  EXPECT_EQ(reader.Table().Count(), 0u);
}

TEST(JobTable, HoldsWhatTheIndexSaysHoweverItsBytesArrive) {
  // Times of another shape than the usual are kept as written.
  const std::string text = kHeader + Job(0, 10) + "garbage\tline\r\n+AB\r\n" + Job(10, 10, "[fe80::1]:9100", 'b') +
                           Job(10, 25, "10.0.0.8:1030", 'a', "2026-12-15T10:42:03+01:00") +
                           Job(25, 40, "10.0.0.7:1025", 'a', "9999-12-31T23:59:59.999-12:45") + Job(40, 40);
  const auto job = [](std::uint64_t start, std::uint64_t end, const char* started, const char* peer,
                      std::size_t duplicateOf, std::uint64_t lineAt) {
    return TJob{start, end, end - start, started, "2026-12-15T10:42:04.500-03:30", peer, "closed", "", duplicateOf,
                lineAt, false};
  };
  const std::uint64_t line1 = kHeader.size();
  const std::uint64_t line3 = line1 + Job(0, 10).size() + std::string("garbage\tline\r\n+AB\r\n").size();
  const std::uint64_t line4 = line3 + Job(10, 10, "[fe80::1]:9100", 'b').size();
  const std::uint64_t line5 = line4 + Job(10, 25, "10.0.0.8:1030", 'a', "2026-12-15T10:42:03+01:00").size();
  const std::uint64_t line6 = line5 + Job(25, 40, "10.0.0.7:1025", 'a', "9999-12-31T23:59:59.999-12:45").size();
  const std::vector<TJob> expected = {
      job(0, 10, "2026-12-15T10:42:03.123+01:00", "10.0.0.7:1025", 0, line1),
      job(10, 10, "2026-12-15T10:42:03.123+01:00", "[fe80::1]:9100", 0, line3),
      job(10, 25, "2026-12-15T10:42:03+01:00", "10.0.0.8:1030", 1, line4),
      job(25, 40, "9999-12-31T23:59:59.999-12:45", "10.0.0.7:1025", 1, line5),
      job(40, 40, "2026-12-15T10:42:03.123+01:00", "10.0.0.7:1025", 0, line6),
  };
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, text.size()}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    TJobTableReader reader(40);
    for (std::size_t at = 0; at < text.size(); at += piece) reader.Add(std::string_view(text).substr(at, piece));
    const TJobTable table = reader.Finish();
    EXPECT_TRUE(table.Ignored().empty());
    EXPECT_EQ(table.Skipped(), 1u);
    ExpectSameJobs(JobsOf(table), expected);
    EXPECT_EQ(table.Row(3).Duplicate, "= 1");
  }
}

// A field longer than any real value makes its line no job: a damaged
// index must not fill the memory with one job's text.
// A copy shares the full parts of the table it is brought up to: copies
// taken at every stage, over blocks of jobs and chunks of hosts' texts,
// each hold the jobs of their moment and stay so as the table grows.
TEST(JobTable, CopiesBroughtUpAsTheTableGrowsKeepTheirJobs) {
  constexpr int kJobs = 3000;
  std::string text = kHeader;
  for (int job = 0; job < kJobs; ++job)
    text += Job(job * 10, job * 10 + 5, std::string(50, 'h') + std::to_string(job) + ":9100", static_cast<char>('a' + job % 3));
  const TJobTable whole = ReadJobTable(text, kJobs * 10);
  ASSERT_EQ(whole.Count(), static_cast<std::size_t>(kJobs));
  TJobTableReader reader(kJobs * 10);
  TJobTable followed;
  std::vector<std::pair<TJobTable, std::size_t>> kept;
  for (std::size_t at = 0; at < text.size(); at += 40000) {
    reader.Add(std::string_view(text).substr(at, 40000));
    reader.Table().CopyGrowthTo(followed);
    TJobTable fresh;
    followed.CopyGrowthTo(fresh);
    kept.emplace_back(std::move(fresh), reader.Table().Count());
  }
  ExpectSameJobs(JobsOf(followed), JobsOf(whole));
  for (const auto& [copy, count] : kept) {
    SCOPED_TRACE("copy of " + std::to_string(count) + " jobs");
    const std::vector<TJob> all = JobsOf(whole);
    ExpectSameJobs(JobsOf(copy), std::vector<TJob>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count)));
  }
}

TEST(JobTable, SkipsAndCountsLinesWithOversizedFields) {
  const std::string longPeer(65, '1');
  const std::string longLine = "0\t0\t0\t" + std::string(20 << 20, 'x') + "\r\n";
  const TJobTable table =
      ReadJobTable(kHeader + Job(0, 5) + Job(5, 6, longPeer) + longLine + Job(6, 9, std::string(64, '2')), 9);
  EXPECT_EQ(table.Skipped(), 2u);
  ASSERT_EQ(table.Count(), 2u);
  EXPECT_EQ(table.Job(1).End, 9u);
}

TEST(JobTable, IsIgnoredWholeWhenItDoesNotFitThePrintout) {
  struct {
    std::string text;
    std::uint64_t printoutSize;
    std::string why;
  } const cases[] = {
      {kHeader + Job(0, 10) + Job(10, 20), 15, "job 2 does not fit the printout"},
      {kHeader + Job(0, 10) + Job(5, 12), 20, "job 2 does not fit the printout"},
      {Job(0, 10), 20, "it has no header"},
      {"", 20, "it has no header"},
      {"#orvel-jobs\t3\r\n", 20, "its format version is not 1 or 2"},
      {std::string(1000, '#') + "\r\n" + Job(0, 10), 20, "it has no header"},
  };
  for (const auto& c : cases) {
    const TJobTable table = ReadJobTable(c.text, c.printoutSize);
    EXPECT_EQ(table.Ignored(), c.why);
    EXPECT_EQ(table.Count(), 0u);
  }
}

}  // namespace
}  // namespace orvel::test
