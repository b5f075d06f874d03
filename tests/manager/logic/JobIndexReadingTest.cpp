// A large job index read on a worker while the rows read so far are copied
// out, as the viewer's list shows them: the copies only grow, each is a
// beginning of the whole, and an index that proves not to fit is taken back.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "manager/JobTable.h"
#include "platform/Files.h"
#include "platform/SharedReadFile.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

// Jobs of 10 bytes each, every one from a peer and with a hash of its own,
// over lines long enough that the index takes several megabytes.
std::string Index(std::size_t jobs) {
  std::string text = "#orvel-jobs\t1\tstart\tend\treceived\tstarted\tended\tpeer\tending\txxh3-128\r\n";
  for (std::size_t job = 0; job < jobs; ++job) {
    char hash[33];
    std::snprintf(hash, sizeof hash, "%032zx", job % 1000 == 999 ? std::size_t{7} : job);
    text += std::to_string(job * 10) + "\t" + std::to_string(job * 10 + 10) +
            "\t10\t2026-12-15T10:42:03.123+01:00\t2026-12-15T10:42:04.456+01:00\t10." + std::to_string(job >> 16) +
            "." + std::to_string((job >> 8) % 256) + "." + std::to_string(job % 256) + ":1025\tclosed\t" + hash + "\r\n";
  }
  return text;
}

struct TCopied {
  TJobTable Last;
  std::size_t Copies = 0;
  std::size_t Shrinks = 0;
};

// Copies the rows read until the worker is done, checking at each copy that
// its rows are those of the whole index.
TCopied CopyUntilDone(TJobIndexReading& reading, const TJobTable& whole) {
  TCopied copied;
  while (!reading.Done()) {
    const std::size_t before = copied.Last.Count();
    reading.CopyReadTo(copied.Last);
    ++copied.Copies;
    if (copied.Last.Count() < before) ++copied.Shrinks;
    for (const std::size_t row : {std::size_t{0}, copied.Last.Count() / 2, copied.Last.Count() - 1}) {
      if (row >= copied.Last.Count()) continue;
      const TJob got = copied.Last.Job(row);
      const TJob expected = whole.Job(row);
      EXPECT_EQ(std::tie(got.Start, got.End, got.Peer, got.Started, got.DuplicateOf, got.LineAt),
                std::tie(expected.Start, expected.End, expected.Peer, expected.Started, expected.DuplicateOf,
                         expected.LineAt))
          << "row " << row << " of " << copied.Last.Count();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  reading.CopyReadTo(copied.Last);
  return copied;
}

TEST(JobIndexReading, RowsCopiedWhileReadingGrowToTheWholeIndexAndGoOnFromAReaderHandedIn) {
  constexpr std::size_t kJobs = 20000;
  const std::string text = Index(kJobs);
  TempDir dir;
  WriteAll(dir.File("06003.jobs"), text);
  const auto file = std::make_shared<const platform::SharedReadFile>(platform::SharedReadFile::Open(dir.File("06003.jobs")));
  const TJobTable whole = ReadJobTable(text, kJobs * 10);
  ASSERT_EQ(whole.Count(), kJobs);

  // The first bytes read before, ending within a line.
  auto first = std::make_unique<TJobTableReader>(kJobs * 10);
  constexpr std::size_t kBefore = 50001;
  first->Add(std::string_view(text).substr(0, kBefore));
  TJobIndexReading reading(file, text.size(), std::move(first), kBefore);
  TJobTable copy;
  reading.CopyReadTo(copy);
  EXPECT_GT(copy.Count(), 100u) << "the rows read before show at once";

  const TCopied copied = CopyUntilDone(reading, whole);
  EXPECT_EQ(copied.Shrinks, 0u);
  EXPECT_EQ(copied.Last.Count(), kJobs);
  EXPECT_EQ(reading.Read(), text.size());
  const std::unique_ptr<TJobTableReader> jobs = reading.Take();
  ASSERT_EQ(jobs->Table().Count(), kJobs);
  for (const std::size_t row : {std::size_t{0}, std::size_t{999}, kJobs - 1}) {
    EXPECT_EQ(copied.Last.Job(row).Peer, whole.Job(row).Peer);
    EXPECT_EQ(jobs->Table().Job(row).DuplicateOf, whole.Job(row).DuplicateOf);
  }
  EXPECT_EQ(whole.Job(999).DuplicateOf, 8u) << "the hash of job 8 again";
}

TEST(JobIndexReading, AnIndexThatProvesNotToFitIsTakenBackFromTheCopies) {
  constexpr std::size_t kJobs = 20000;
  const std::string text = Index(kJobs);
  TempDir dir;
  WriteAll(dir.File("06003.jobs"), text);
  const auto file = std::make_shared<const platform::SharedReadFile>(platform::SharedReadFile::Open(dir.File("06003.jobs")));
  // A printout shorter than the last jobs' ends.
  const std::uint64_t printoutSize = (kJobs - 5) * 10;
  TJobIndexReading reading(file, text.size(), printoutSize);
  TJobTable copy;
  while (!reading.Done()) {
    reading.CopyReadTo(copy);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  reading.CopyReadTo(copy);
  EXPECT_EQ(copy.Count(), 0u);
  EXPECT_EQ(copy.Ignored(), "job " + std::to_string(kJobs - 4) + " does not fit the printout");
  EXPECT_EQ(reading.Take()->Table().Ignored(), copy.Ignored());
}

TEST(JobIndexReading, DestroyingItStopsTheWorker) {
  const std::string text = Index(20000);
  TempDir dir;
  WriteAll(dir.File("06003.jobs"), text);
  const auto file = std::make_shared<const platform::SharedReadFile>(platform::SharedReadFile::Open(dir.File("06003.jobs")));
  auto reading = std::make_unique<TJobIndexReading>(file, text.size(), 20000 * 10);
  TJobTable copy;
  reading->CopyReadTo(copy);
  reading.reset();
  SUCCEED();
}

}  // namespace
}  // namespace orvel::test
