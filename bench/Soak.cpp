#include "bench/Soak.h"

#include "bench/BenchFiles.h"
#include "bench/BenchNet.h"
#include "bench/PrintoutCheck.h"
#include "bench/ProcStats.h"
#include "bench/SentText.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// What one connection sent, kept small: the bytes are made again from it for
// the final check.
struct SentRecord {
  std::uint64_t Id = 0;
  std::size_t Size = 0;
  bool Binary = false;
  bool MayBeCut = false;
  std::size_t Sent = 0;  // bytes actually sent: all of them, unless the client reset the connection early
};

std::string BytesOf(const SentRecord& record) {
  if (record.Size == 0) return {};
  // The mark and the connection's number start every connection (see PrintoutCheck.h).
  std::string bytes = kConnectionMark + std::to_string(record.Id) + ";";
  if (bytes.size() >= record.Size) return bytes.substr(0, record.Size);
  const std::size_t rest = record.Size - bytes.size();
  std::string linePrefix = "c";
  linePrefix.append(std::to_string(record.Id)).append(" ");
  bytes += record.Binary ? BinaryBytes(record.Id, rest) : TextLines(record.Id, rest, linePrefix);
  return bytes;
}

struct Sample {
  double Seconds;
  int Fds;
  std::int64_t PssKiB;
  std::int64_t RssKiB;
  int Threads;
};

struct Totals {
  std::atomic<std::uint64_t> Connections{0};
  std::atomic<std::uint64_t> BytesSent{0};
  std::atomic<std::uint64_t> TakeOvers{0};
  std::atomic<std::uint64_t> Resets{0};
  std::atomic<std::uint64_t> Vanished{0};
  std::atomic<std::uint64_t> Failures{0};
};

// Lets the main thread stop all workers between connections.
class QuietPoint {
 public:
  explicit QuietPoint(int workers) : workers_(workers) {}

  // Called by a worker between connections: waits while a quiet point is on.
  void Pass() {
    std::unique_lock lock(mutex_);
    if (!requested_) return;
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !requested_; });
    --waiting_;
  }
  void Leave() {
    std::lock_guard lock(mutex_);
    --workers_;
    changed_.notify_all();
  }
  // Returns once every worker waits.
  void Begin() {
    std::unique_lock lock(mutex_);
    requested_ = true;
    changed_.wait(lock, [&] { return waiting_ == workers_; });
  }
  void End() {
    std::lock_guard lock(mutex_);
    requested_ = false;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool requested_ = false;
  int waiting_ = 0;
  int workers_;
};

class SoakWorker {
 public:
  SoakWorker(int index, std::vector<int> ports, const std::string& dir, int thinkMs, Totals& totals)
      : random_(static_cast<std::uint64_t>(index) + 1000), ports_(std::move(ports)), dir_(dir),
        thinkMs_(thinkMs), totals_(totals), sent_(ports_.size()), notBefore_(ports_.size(), 0),
        nextId_(static_cast<std::uint64_t>(index) * 1000000) {}

  void Run(const std::atomic<bool>& stop, QuietPoint& quiet) {
    std::size_t next = 0;
    while (!stop) {
      quiet.Pass();
      const std::size_t slot = next++ % ports_.size();
      if (notBefore_[slot] > NowMicros()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      try {
        OneConnection(slot);
      } catch (const std::exception& error) {
        Fail("port " + std::to_string(ports_[slot]) + ": " + error.what());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(random_.Between(0, static_cast<std::size_t>(thinkMs_))));
    }
  }

  // Checks every port's printout against what was sent on it.
  bool Check(std::uint64_t& lostFromCut) const {
    bool ok = true;
    for (std::size_t slot = 0; slot < ports_.size(); ++slot) {
      std::vector<std::string> bytes;
      for (const auto& record : sent_[slot]) bytes.push_back(BytesOf(record).substr(0, record.Sent));
      std::vector<SentConnection> sent;
      for (std::size_t k = 0; k < bytes.size(); ++k) sent.push_back({bytes[k], sent_[slot][k].MayBeCut});
      const std::string path = PrintoutPath(dir_, ports_[slot]);
      const CheckResult result = CheckPrintout(ReadWholeFile(path), sent);
      if (!result.Ok) {
        std::cout << "problem=" << path << ": " << result.Problem << "\n";
        ok = false;
      }
      lostFromCut += result.LostBytes;
    }
    return ok;
  }

 private:
  SentRecord NewRecord(std::size_t size, bool binary) {
    return SentRecord{nextId_++, size, binary, false, size};
  }

  // Sizes spread evenly over the orders of magnitude from 16 bytes to 64 KiB.
  std::size_t PrintoutSize() { return std::size_t{32} << random_.Between(0, 11) >> random_.Between(0, 1); }

  void Fail(const std::string& what) {
    if (totals_.Failures++ < 10) std::cerr << "soak: " << what << "\n";
  }

  void Finish(ClientSocket& client, int port) {
    if (!client.HalfCloseAndWaitForClose(30000)) Fail("port " + std::to_string(port) + ": the server did not close");
  }

  void Record(std::size_t slot, const SentRecord& record) {
    sent_[slot].push_back(record);
    ++totals_.Connections;
    totals_.BytesSent += record.Sent;
  }

  void OneConnection(std::size_t slot) {
    const int port = ports_[slot];
    const std::size_t action = random_.Between(0, 99);
    if (action < 50) return Printout(slot, NewRecord(PrintoutSize(), false), 1, 16384);
    if (action < 62) return Printout(slot, NewRecord(PrintoutSize(), true), 1, 16384);
    if (action < 67) return Printout(slot, NewRecord(random_.Between(50, 400), false), 1, 1);
    if (action < 75) return Slow(slot);
    if (action < 85) return TakeOver(slot);
    if (action < 92) return ResetMidChunk(slot);
    ClientSocket vanishing(port);
    vanishing.Close();
    Record(slot, SentRecord{});
    ++totals_.Vanished;
    CoolDown(slot);
  }

  // A connection the client gave up on without waiting for the server may be
  // accepted late; keep the port to itself for a while so it cannot take over
  // the next connection's session.
  void CoolDown(std::size_t slot) { notBefore_[slot] = NowMicros() + 1'000'000; }

  void SendInPieces(ClientSocket& client, std::string_view bytes, std::size_t smallest, std::size_t largest,
                    int pauseMs = 0) {
    while (!bytes.empty()) {
      const std::size_t piece = std::min(bytes.size(), random_.Between(smallest, largest));
      client.SendAll(bytes.substr(0, piece));
      bytes.remove_prefix(piece);
      if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(random_.Between(1, static_cast<std::size_t>(pauseMs))));
    }
  }

  void Printout(std::size_t slot, SentRecord record, std::size_t smallest, std::size_t largest) {
    const std::string bytes = BytesOf(record);
    ClientSocket client(ports_[slot]);
    if (largest == 1) client.SetNoDelay();
    Record(slot, record);
    SendInPieces(client, bytes, smallest, largest);
    Finish(client, ports_[slot]);
  }

  // A peer that prints slowly for one to four seconds.
  void Slow(std::size_t slot) {
    const SentRecord record = NewRecord(random_.Between(2000, 40000), random_.Between(0, 3) == 0);
    const std::string bytes = BytesOf(record);
    ClientSocket client(ports_[slot]);
    Record(slot, record);
    SendInPieces(client, bytes, 50, 2000, 100);
    Finish(client, ports_[slot]);
  }

  // A second connection on a port whose first connection is still open takes
  // over the port; the first one's bytes after that may be lost.
  void TakeOver(std::size_t slot) {
    const int port = ports_[slot];
    SentRecord first = NewRecord(random_.Between(200, 20000), false);
    first.MayBeCut = true;
    const std::string firstBytes = BytesOf(first);
    const std::size_t split = firstBytes.size() / 2;
    const std::int64_t sizeBefore = std::max<std::int64_t>(FileSize(PrintoutPath(dir_, port)), 0);
    ClientSocket older(port);
    Record(slot, first);
    older.SendAll(std::string_view(firstBytes).substr(0, split));
    // Wait until the first connection is surely recorded, so that it holds the
    // port's session before the second one arrives.
    const auto firstHalf = std::string_view(firstBytes).substr(0, split);
    const auto lineEnds = std::count(firstHalf.begin(), firstHalf.end(), '\n');
    if (!WaitForFileSize(PrintoutPath(dir_, port), sizeBefore + static_cast<std::int64_t>(split) + lineEnds, 10000)) {
      Fail("port " + std::to_string(port) + ": the first half of a connection was not recorded");
    }
    const SentRecord second = NewRecord(PrintoutSize(), false);
    const std::string secondBytes = BytesOf(second);
    ClientSocket newer(port);
    Record(slot, second);
    ++totals_.TakeOvers;
    try {
      older.SendAll(std::string_view(firstBytes).substr(split));
    } catch (const std::exception&) {
      // The server may already have closed the older connection.
    }
    older.Close();
    SendInPieces(newer, secondBytes, 1, 16384);
    Finish(newer, port);
  }

  void ResetMidChunk(std::size_t slot) {
    SentRecord record = NewRecord(random_.Between(100, 30000), random_.Between(0, 1) == 0);
    record.MayBeCut = true;
    record.Sent = record.Size - record.Size / 3;
    const std::string bytes = BytesOf(record);
    ClientSocket client(ports_[slot]);
    Record(slot, record);
    client.SendAll(std::string_view(bytes).substr(0, record.Sent));
    client.Reset();
    ++totals_.Resets;
    CoolDown(slot);
  }

  Random random_;
  std::vector<int> ports_;
  std::string dir_;
  int thinkMs_;
  Totals& totals_;
  std::vector<std::vector<SentRecord>> sent_;  // per port, in the order sent
  std::vector<std::int64_t> notBefore_;
  std::uint64_t nextId_;
};

Sample TakeSample(pid_t pid, std::int64_t start) {
  return Sample{static_cast<double>(NowMicros() - start) / 1e6, OpenFdCount(pid), PssKiB(pid), RssKiB(pid),
                ThreadCount(pid)};
}

// Flat from the second minute on: the same descriptors at every quiet point,
// and memory that grows by no more than 2 MiB plus 2 % over the run.
bool ReportFlatness(const std::vector<Sample>& samples) {
  std::vector<Sample> late;
  std::copy_if(samples.begin(), samples.end(), std::back_inserter(late), [](const Sample& s) { return s.Seconds >= 60; });
  if (late.size() < 2) {
    std::cout << "flat=unknown (fewer than two samples after the first minute)\n";
    return true;
  }
  const auto [fewestFds, mostFds] = std::minmax_element(late.begin(), late.end(), [](auto& a, auto& b) { return a.Fds < b.Fds; });
  const auto [leastPss, mostPss] = std::minmax_element(late.begin(), late.end(), [](auto& a, auto& b) { return a.PssKiB < b.PssKiB; });
  const std::int64_t growth = late.back().PssKiB - late.front().PssKiB;
  const bool fdsFlat = fewestFds->Fds == mostFds->Fds;
  const bool memoryFlat = growth <= 2048 + late.front().PssKiB / 50;
  std::cout << "fds_after_1min=" << fewestFds->Fds << ".." << mostFds->Fds << "\npss_kib_after_1min=" << leastPss->PssKiB
            << ".." << mostPss->PssKiB << "\npss_growth_kib=" << growth << "\nfds_flat=" << (fdsFlat ? "yes" : "no")
            << "\nmemory_flat=" << (memoryFlat ? "yes" : "no") << "\n";
  return fdsFlat && memoryFlat;
}

}  // namespace

int RunSoak(const LoadOptions& options) {
  const int base = static_cast<int>(options.Number("base", 0));
  const int count = static_cast<int>(options.Number("count", 200));
  const double seconds = static_cast<double>(options.Number("seconds", 600));
  const std::string dir = options.Required("dir");
  const auto pid = static_cast<pid_t>(options.Number("pid", 0));
  const int workerCount = std::min(count, static_cast<int>(options.Number("workers", 20)));
  const int thinkMs = static_cast<int>(options.Number("think-ms", 40));
  const double sampleEvery = static_cast<double>(options.Number("sample-s", 30));
  if (pid <= 0) throw std::runtime_error("--pid of the recorder is required");

  Totals totals;
  std::vector<SoakWorker> workers;
  for (int w = 0; w < workerCount; ++w) {
    std::vector<int> ports;
    for (int port = base + w; port < base + count; port += workerCount) ports.push_back(port);
    workers.emplace_back(w, std::move(ports), dir, thinkMs, totals);
  }
  std::atomic<bool> stop{false};
  QuietPoint quiet(workerCount);
  const std::int64_t start = NowMicros();
  std::vector<std::thread> threads;
  for (auto& worker : workers) {
    threads.emplace_back([&] {
      worker.Run(stop, quiet);
      quiet.Leave();
    });
  }

  std::vector<Sample> samples;
  const auto settleAndSample = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the server finish its disconnects
    samples.push_back(TakeSample(pid, start));
    const Sample& s = samples.back();
    std::cout << "sample t=" << static_cast<int>(s.Seconds) << "s connections=" << totals.Connections
              << " fds=" << s.Fds << " pss_kib=" << s.PssKiB << " rss_kib=" << s.RssKiB << " threads=" << s.Threads
              << std::endl;
  };
  double nextSample = sampleEvery;
  while (static_cast<double>(NowMicros() - start) / 1e6 < seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (static_cast<double>(NowMicros() - start) / 1e6 < nextSample) continue;
    quiet.Begin();
    settleAndSample();
    quiet.End();
    nextSample += sampleEvery;
  }
  stop = true;
  for (auto& thread : threads) thread.join();
  settleAndSample();

  std::uint64_t lostFromCut = 0;
  bool verified = totals.Failures == 0;
  for (const auto& worker : workers) verified = worker.Check(lostFromCut) && verified;
  std::cout << "seconds=" << static_cast<double>(NowMicros() - start) / 1e6 << "\nports=" << count
            << "\nconnections=" << totals.Connections << "\nbytes_sent=" << totals.BytesSent
            << "\ntakeovers=" << totals.TakeOvers << "\nresets=" << totals.Resets << "\nvanished=" << totals.Vanished
            << "\nbytes_lost_by_taken_over_or_reset_connections=" << lostFromCut << "\nfailures=" << totals.Failures << "\n";
  const bool flat = ReportFlatness(samples);
  std::cout << "verified=" << (verified ? "yes" : "no") << "\n";
  return verified && flat ? 0 : 2;
}
