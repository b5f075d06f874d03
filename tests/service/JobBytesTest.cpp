// Jobs recorded through the sessions come back from the printout and the
// job index as the bytes the peer sent, however the network cut them into
// chunks.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/OrvelJobBytes.h"
#include "tests/service/SessionFixture.h"

namespace orvel::test {
namespace {

using TChunks = std::vector<std::string>;

class JobBytesTest : public SessionFixture {
 protected:
  // Records each job through a connection of its own on port 6000.
  void Record(const std::vector<TChunks>& jobs) {
    std::uint16_t peerPort = 1000;
    for (const TChunks& chunks : jobs) {
      FakeConnection connection("10.0.0.7", ++peerPort, 6000);
      module->TCPServerConnect(connection);
      for (const std::string& chunk : chunks) Execute(connection, chunk);
      module->TCPServerDisconnect(connection);
    }
  }
  std::vector<TIndexedJob> Jobs() const { return IndexedJobs(ReadIfExists(PortFile(6000, ".jobs"))); }

  // The job written in form, with the problem found.
  std::pair<std::string, std::optional<std::string>> Written(const TIndexedJob& job, TJobForm form) const {
    std::string bytes;
    const auto problem = WriteJob(PortFile(6000, ".mon"), PortFile(6000, ".jobs"), job, form,
                                  [&bytes](std::string_view piece) { bytes.append(piece); });
    return {bytes, problem};
  }
};

std::string Join(const TChunks& chunks) {
  std::string joined;
  for (const std::string& chunk : chunks) joined += chunk;
  return joined;
}

// The cuts that make a record ambiguous without its record of added line
// ends, each as its chunks.
const std::vector<TChunks> kEdgeJobs = {
    {"plain text without line end"},
    {"line\n", "next line\n"},
    {"a", "b", "c"},
    {"\n"},
    {"\n", "\n", "\n"},
    {"\r", "\n"},                  // a CR ending a chunk, an LF beginning the next
    {"ab\r", "\ncd"},
    {"\r\n", "\r\n\r\n"},
    {"\n\r", "\n\r"},              // LF CR
    {"x\n", "\n", "y"},            // a lone LF between chunks
    {std::string("\0\n\0", 3), std::string("\r\0", 2)},
    {"\r\r\r", "\n\n\n", "\r"},    // only line ends
    {"\r\n"},
};

TEST_F(JobBytesTest, EdgeCutsComeBackAsSent) {
  Record(kEdgeJobs);
  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), kEdgeJobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const auto [bytes, problem] = Written(jobs[i], TJobForm::AsSent);
    EXPECT_EQ(problem, std::nullopt) << "job " << i;
    EXPECT_EQ(bytes, Join(kEdgeJobs[i])) << "job " << i;
  }
}

// The same bytes split anew each time: random bytes rich in CR, LF and NUL,
// and cuts of every length from one byte on.
TEST_F(JobBytesTest, RandomBytesInRandomChunksComeBackAsSent) {
  std::mt19937_64 random(20261218);
  const char alphabet[] = {'\r', '\n', '\0', 'a', '\x1b', '\xff'};
  std::vector<std::string> sent;
  std::vector<TChunks> jobs;
  for (int job = 0; job < 80; ++job) {
    std::string bytes(random() % 3000, '\0');
    for (char& byte : bytes) byte = alphabet[random() % sizeof alphabet];
    for (int split = 0; split < 3; ++split) {
      TChunks chunks;
      const std::size_t longest = split == 0 ? 2 : split == 1 ? 16 : 1460;
      for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t size = std::min<std::size_t>(1 + random() % longest, bytes.size() - at);
        chunks.push_back(bytes.substr(at, size));
        at += size;
      }
      jobs.push_back(std::move(chunks));
      sent.push_back(bytes);
    }
  }
  Record(jobs);
  const auto indexed = Jobs();
  ASSERT_EQ(indexed.size(), jobs.size());
  for (std::size_t i = 0; i < indexed.size(); ++i) {
    const auto [bytes, problem] = Written(indexed[i], TJobForm::AsSent);
    ASSERT_EQ(problem, std::nullopt) << "job " << i;
    ASSERT_EQ(bytes, sent[i]) << "job " << i;
  }
}

TEST_F(JobBytesTest, OtherFormsAndJobsThatCannotBeProved) {
  Record({{"one\n", "two", "\n"}});
  auto job = Jobs().at(0);
  EXPECT_EQ(Written(job, TJobForm::AsRecorded).first, "one\r\ntwo\r\n\r\n\r\n");
  EXPECT_EQ(Written(job, TJobForm::EveryCrLf).first, "one\ntwo\n\n\n");

  // A job of the first version has no record: only the best undoing.
  TIndexedJob old = job;
  old.Line.LineEnds.reset();
  EXPECT_EQ(Written(old, TJobForm::AsSent).second, "the job index keeps no record of its added line ends");

  EXPECT_EQ(Written(job, TJobForm::AsSent).second, std::nullopt);
  job.Line.Received = 9;
  EXPECT_EQ(Written(job, TJobForm::AsSent).second, "its bytes as sent are 8 bytes, the job index says 9");
  job.Line.Received = 8;
  job.Line.Hash[0] = job.Line.Hash[0] == '0' ? '1' : '0';
  EXPECT_EQ(Written(job, TJobForm::AsSent).second, "the hash of its bytes as sent is not the job index's");
  job = Jobs().at(0);
  job.Line.Start += 5;  // "two\r\n\r\n\r\n": the place of the first added line end holds "\r\n\r\n" no more
  EXPECT_EQ(Written(job, TJobForm::AsSent).second,
            "its record of added line ends does not fit its bytes in the printout");
}

}  // namespace
}  // namespace orvel::test
