// The benchmark's load generator. Drives a TCP recorder on loopback ports,
// measures, and checks every recorded byte against what was sent. Each mode
// prints its figures as "name=value" lines for scripts/bench.
//
//   stream   one connection sends --bytes of text as fast as it can
//   short    --conns connections of --size bytes from --clients clients over --ports ports
//   ports    one slow client on each of --count ports; peak memory of --pids
//   latency  --chunks small chunks, each timed until it is readable in the file
//   startup  runs a command and times it until every port of a range listens
//   soak     mixed load over --count ports for --seconds (see Soak.h)
//   free     exit status 0 when every port of a range can be bound
//   find-free  prints the first port of a free run of --count ports
//
// --kind converted: the files are printouts (line ends converted, a line per
// chunk); --kind copy: the files are byte-for-byte copies.

#include "bench/BenchFiles.h"
#include "bench/BenchNet.h"
#include "bench/LoadOptions.h"
#include "bench/PrintoutCheck.h"
#include "bench/ProcStats.h"
#include "bench/SentText.h"
#include "bench/Soak.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

struct Recorded {
  bool Converted = true;
};

Recorded KindOf(const LoadOptions& options) {
  const std::string kind = options.Required("kind");
  if (kind != "converted" && kind != "copy") throw std::runtime_error("--kind is converted or copy");
  return Recorded{kind == "converted"};
}

// The least a file can hold once every sent byte is in it: a printout adds a
// CR to every LF (and a line end at chunk boundaries, which is not counted).
std::int64_t MinimumSize(const Recorded& kind, std::string_view sent) {
  const auto lineEnds = kind.Converted ? std::count(sent.begin(), sent.end(), '\n') : 0;
  return static_cast<std::int64_t>(sent.size()) + lineEnds;
}

// Prints the check's verdict; false when the check failed.
bool Report(const std::string& what, const CheckResult& result) {
  if (result.Ok) return true;
  std::cout << "problem=" << what << ": " << result.Problem << "\n";
  return false;
}

bool CheckFile(const Recorded& kind, const std::string& path, const std::vector<std::string>& connections) {
  const std::string file = ReadWholeFile(path);
  if (kind.Converted) {
    std::vector<SentConnection> sent;
    for (const auto& bytes : connections) sent.push_back({bytes, false});
    return Report(path, CheckPrintout(file, sent));
  }
  std::string all;
  for (const auto& bytes : connections) all += bytes;
  return Report(path, CheckExactCopy(file, all));
}

void PrintVerdict(bool verified) { std::cout << "verified=" << (verified ? "yes" : "no") << "\n"; }

int Percentile(std::vector<std::int64_t>& sorted, double fraction) {
  if (sorted.empty()) return 0;
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
  return static_cast<int>(sorted[index]);
}

int RunStream(const LoadOptions& options) {
  const Recorded kind = KindOf(options);
  const int port = static_cast<int>(options.Number("port", 0));
  const auto bytes = static_cast<std::size_t>(options.Number("bytes", 256LL << 20));
  const std::string path = options.Required("file");
  const std::string text = TextLines(1, bytes, "");

  const std::int64_t start = NowMicros();
  ClientSocket client(port);
  client.SendAll(text);
  const bool closed = client.HalfCloseAndWaitForClose(120000);
  const bool complete = WaitForFileSize(path, MinimumSize(kind, text), 30000);
  const double seconds = static_cast<double>(NowMicros() - start) / 1e6;

  std::cout << "seconds=" << seconds << "\nmibps=" << static_cast<double>(bytes) / kMiB / seconds << "\n";
  if (!closed) std::cout << "problem=the server did not close the connection\n";
  if (!complete) std::cout << "problem=the file never reached the size of the input\n";
  const bool verified = closed && complete && CheckFile(kind, path, {text});
  PrintVerdict(verified);
  return verified ? 0 : 2;
}

// One short printout per connection: connect, send, half-close, wait for the
// server's close. Each client has ports of its own, so no connection takes
// over another's session and every port's file holds its jobs in order.
int RunShort(const LoadOptions& options) {
  const Recorded kind = KindOf(options);
  const int base = static_cast<int>(options.Number("base", 0));
  const int ports = static_cast<int>(options.Number("ports", 16));
  const int connections = static_cast<int>(options.Number("conns", 2000));
  const int clients = static_cast<int>(options.Number("clients", 1));
  const auto size = static_cast<std::size_t>(options.Number("size", 4096));
  const std::string dir = options.Required("dir");
  if (clients < 1 || clients > ports) throw std::runtime_error("--clients must be 1 to --ports");

  struct Job {
    int Port;
    std::string Bytes;
  };
  std::vector<std::vector<Job>> jobs(static_cast<std::size_t>(clients));
  std::vector<std::vector<std::string>> perPort(static_cast<std::size_t>(ports));
  std::vector<int> next(static_cast<std::size_t>(clients), 0);
  for (int n = 0; n < connections; ++n) {
    const int client = n % clients;
    const int slot = next[static_cast<std::size_t>(client)]++;
    const int clientPorts = (ports - client + clients - 1) / clients;  // ports p with p % clients == client
    const int port = client + clients * (slot % clientPorts);
    std::string bytes = TextLines(static_cast<std::uint64_t>(n) + 7, size, "job " + std::to_string(n) + " ");
    perPort[static_cast<std::size_t>(port)].push_back(bytes);
    jobs[static_cast<std::size_t>(client)].push_back({base + port, std::move(bytes)});
  }

  std::atomic<int> failed{0};
  std::atomic<int> slowConnects{0};
  std::atomic<std::int64_t> longestConnect{0};
  const std::int64_t start = NowMicros();
  std::vector<std::thread> threads;
  for (auto& mine : jobs) {
    threads.emplace_back([&] {
      for (const Job& job : mine) {
        try {
          ClientSocket client(job.Port);
          client.SendAll(job.Bytes);
          if (!client.HalfCloseAndWaitForClose(30000)) ++failed;
          const std::int64_t connectMicros = client.ConnectMicros();
          if (connectMicros > 500000) ++slowConnects;
          std::int64_t longest = longestConnect.load();
          while (connectMicros > longest && !longestConnect.compare_exchange_weak(longest, connectMicros)) {
          }
        } catch (const std::exception& error) {
          std::cerr << error.what() << "\n";
          ++failed;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const double seconds = static_cast<double>(NowMicros() - start) / 1e6;

  std::cout << "seconds=" << seconds << "\nconns_per_s=" << connections / seconds << "\nfailed=" << failed
            << "\nslow_connects=" << slowConnects << "\nlongest_connect_ms=" << longestConnect / 1000 << "\n";
  bool verified = failed == 0;
  for (int port = 0; port < ports; ++port) {
    verified = CheckFile(kind, PrintoutPath(dir, base + port), perPort[static_cast<std::size_t>(port)]) && verified;
  }
  PrintVerdict(verified);
  return verified ? 0 : 2;
}

// Connections from a peer the service refuses: each connects and waits for
// the service to close it. The service's memory and open files are taken
// after a warm-up and again after the flood; nothing may be recorded.
int RunRefused(const LoadOptions& options) {
  const int base = static_cast<int>(options.Number("base", 0));
  const int ports = static_cast<int>(options.Number("ports", 16));
  const int connections = static_cast<int>(options.Number("conns", 10000));
  const int warmUp = static_cast<int>(options.Number("warm-up", 1000));
  const auto pid = static_cast<pid_t>(options.Number("pid", 0));
  const std::string dir = options.Required("dir");

  int failed = 0;
  const auto flood = [&](int count) {
    for (int n = 0; n < count; ++n) {
      try {
        ClientSocket client(base + n % ports);
        if (!client.HalfCloseAndWaitForClose(5000)) ++failed;
      } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        ++failed;
      }
    }
  };
  flood(warmUp);
  const std::int64_t rssBefore = RssKiB(pid);
  const int fdsBefore = OpenFdCount(pid);
  const std::int64_t start = NowMicros();
  flood(connections);
  const double seconds = static_cast<double>(NowMicros() - start) / 1e6;
  const std::int64_t rssAfter = RssKiB(pid);
  const int fdsAfter = OpenFdCount(pid);

  int recorded = 0;
  for (int port = base; port < base + ports; ++port) {
    struct stat info {};
    if (::stat(PrintoutPath(dir, port).c_str(), &info) == 0) ++recorded;
  }
  std::cout << "seconds=" << seconds << "\nconns_per_s=" << connections / seconds << "\nfailed=" << failed
            << "\nrss_kib_before=" << rssBefore << "\nrss_kib_after=" << rssAfter << "\nfds_before=" << fdsBefore
            << "\nfds_after=" << fdsAfter << "\nrecorded_files=" << recorded << "\n";
  const bool verified = failed == 0 && recorded == 0;
  if (!verified) std::cout << "problem=" << failed << " connections not closed by the service, " << recorded
                           << " printouts recorded\n";
  PrintVerdict(verified);
  return verified ? 0 : 2;
}

std::vector<pid_t> ParsePids(const std::string& list) {
  std::vector<pid_t> pids;
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    if (comma > at) pids.push_back(static_cast<pid_t>(std::stol(list.substr(at, comma - at))));
    at = comma + 1;
  }
  return pids;
}

// The summed PSS of the recorder's processes (the given ones and their
// children) and how many processes that was.
std::pair<std::int64_t, std::size_t> RecorderPss(const std::vector<pid_t>& roots) {
  const std::vector<pid_t> all = WithDescendants(roots);
  std::int64_t total = 0;
  for (const pid_t pid : all) total += PssKiB(pid);
  return {total, all.size()};
}

// One client on each of many ports, all connections open at once, each
// sending its data in small writes with pauses. The recorder's memory (summed
// over its processes) is sampled every --sample-ms until the server has closed
// every connection; the peak is reported. --sample-ms 0 samples nothing, for
// timing runs: reading the memory of hundreds of processes takes CPU time.
int RunPorts(const LoadOptions& options) {
  const Recorded kind = KindOf(options);
  const int base = static_cast<int>(options.Number("base", 0));
  const int count = static_cast<int>(options.Number("count", 500));
  const auto size = static_cast<std::size_t>(options.Number("size", 65536));
  const auto writeSize = static_cast<std::size_t>(options.Number("write", 512));
  const std::int64_t pauseMicros = options.Number("pause-us", 1000);
  const std::string dir = options.Required("dir");
  const std::vector<pid_t> recorder = ParsePids(options.Required("pids"));
  const int threadCount = static_cast<int>(options.Number("threads", 8));
  const auto sampleMs = options.Number("sample-ms", 50);
  const std::size_t writesEach = (size + writeSize - 1) / writeSize;

  std::vector<std::string> texts;
  for (int port = base; port < base + count; ++port) {
    texts.push_back(TextLines(static_cast<std::uint64_t>(port), size, "port " + std::to_string(port) + " "));
  }

  const std::int64_t start = NowMicros();
  std::vector<ClientSocket> sockets;
  for (int port = base; port < base + count; ++port) sockets.emplace_back(port);

  // Rounds of writes each thread has completed (a round is one write on each
  // of its connections); one more once the server has closed them all.
  std::vector<std::atomic<std::size_t>> progress(static_cast<std::size_t>(threadCount));
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::size_t> mine;
      for (auto k = static_cast<std::size_t>(t); k < sockets.size(); k += static_cast<std::size_t>(threadCount)) mine.push_back(k);
      std::vector<std::size_t> sent(mine.size(), 0);
      std::vector<std::int64_t> due(mine.size(), 0);
      for (std::size_t round = 0; round < writesEach; ++round) {
        for (std::size_t k = 0; k < mine.size(); ++k) {
          const std::int64_t wait = due[k] - NowMicros();
          if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
          const std::string& text = texts[mine[k]];
          const std::size_t length = std::min(writeSize, text.size() - sent[k]);
          try {
            sockets[mine[k]].SendAll(std::string_view(text).substr(sent[k], length));
          } catch (const std::exception& error) {
            std::cerr << error.what() << "\n";
            ++failed;
          }
          sent[k] += length;
          due[k] = NowMicros() + pauseMicros;
        }
        progress[static_cast<std::size_t>(t)] = round + 1;
      }
      for (const std::size_t k : mine) {
        if (!sockets[k].HalfCloseAndWaitForClose(60000)) ++failed;
      }
      progress[static_cast<std::size_t>(t)] = writesEach + 1;  // every connection closed by the server
    });
  }
  std::int64_t peakPss = 0;
  std::size_t processes = 0;
  int samples = 0;
  while (sampleMs > 0 &&
         std::any_of(progress.begin(), progress.end(), [&](const auto& done) { return done.load() < writesEach + 1; })) {
    const auto [pss, counted] = RecorderPss(recorder);
    ++samples;
    if (pss > peakPss) {
      peakPss = pss;
      processes = counted;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(sampleMs));
  }
  for (auto& thread : threads) thread.join();
  const double seconds = static_cast<double>(NowMicros() - start) / 1e6;

  std::cout << "seconds=" << seconds << "\npss_kib=" << peakPss << "\nprocesses=" << processes << "\npss_samples=" << samples << "\nfailed=" << failed
            << "\n";
  bool verified = failed == 0;
  for (int port = base; port < base + count; ++port) {
    verified = CheckFile(kind, PrintoutPath(dir, port), {texts[static_cast<std::size_t>(port - base)]}) && verified;
  }
  PrintVerdict(verified);
  return verified ? 0 : 2;
}

// Waits until the file holds at least size bytes, woken by inotify rather
// than by polling, so the waiting takes no CPU from the recorder.
class FileGrowthWatch {
 public:
  explicit FileGrowthWatch(const std::string& path) : inotify_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (!WaitForFileSize(path, 0, 10000)) throw std::runtime_error("the file " + path + " was not created");
    file_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (inotify_ < 0 || file_ < 0 || ::inotify_add_watch(inotify_, path.c_str(), IN_MODIFY) < 0) {
      throw std::runtime_error("cannot watch " + path);
    }
  }
  ~FileGrowthWatch() {
    ::close(file_);
    ::close(inotify_);
  }
  FileGrowthWatch(const FileGrowthWatch&) = delete;
  FileGrowthWatch& operator=(const FileGrowthWatch&) = delete;

  bool WaitForSize(std::int64_t size, int timeoutMs) {
    char events[4096];
    for (;;) {
      struct stat info {};
      ::fstat(file_, &info);
      if (info.st_size >= size) return true;
      pollfd waiting{inotify_, POLLIN, 0};
      if (::poll(&waiting, 1, timeoutMs) == 0) return false;
      while (::read(inotify_, events, sizeof events) > 0) {
      }
    }
  }

 private:
  int inotify_;
  int file_ = -1;
};

int RunLatency(const LoadOptions& options) {
  const Recorded kind = KindOf(options);
  const int port = static_cast<int>(options.Number("port", 0));
  const int chunks = static_cast<int>(options.Number("chunks", 10000));
  const auto size = static_cast<std::size_t>(options.Number("size", 64));
  const std::string path = options.Required("file");

  ClientSocket client(port);
  client.SetNoDelay();
  FileGrowthWatch watch(path);
  std::string all;
  std::vector<std::int64_t> latencies;
  bool timedOut = false;
  for (int n = 0; n < chunks && !timedOut; ++n) {
    const std::string chunk = TextLines(static_cast<std::uint64_t>(n), size, "chunk " + std::to_string(n) + " ");
    all += chunk;
    const std::int64_t expected = MinimumSize(kind, all);
    const std::int64_t sentAt = NowMicros();
    client.SendAll(chunk);
    timedOut = !watch.WaitForSize(expected, 5000);
    latencies.push_back(NowMicros() - sentAt);
  }
  const bool closed = client.HalfCloseAndWaitForClose(10000);
  std::sort(latencies.begin(), latencies.end());
  std::cout << "median_us=" << Percentile(latencies, 0.5) << "\np99_us=" << Percentile(latencies, 0.99)
            << "\nmax_us=" << latencies.back() << "\n";
  if (timedOut) std::cout << "problem=a chunk did not reach the file within 5 s\n";
  const bool verified = !timedOut && closed && CheckFile(kind, path, {all});
  PrintVerdict(verified);
  return verified ? 0 : 2;
}

// Runs the command in a process group of its own, times it from the spawn
// until every port of the range listens, reports its threads (or processes)
// then, and stops the group with SIGTERM.
int RunStartup(const LoadOptions& options) {
  const int base = static_cast<int>(options.Number("base", 0));
  const int count = static_cast<int>(options.Number("count", 501));
  const int timeoutMs = static_cast<int>(options.Number("timeout-ms", 20000));
  if (options.Command().empty()) throw std::runtime_error("startup needs -- command");
  std::vector<char*> argv;
  for (const auto& word : options.Command()) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t child = 0;
  const std::int64_t start = NowMicros();
  if (::posix_spawn(&child, argv[0], nullptr, &attributes, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot run " + options.Command()[0]);
  }
  posix_spawnattr_destroy(&attributes);

  bool ready = false;
  int status = 0;
  bool exited = false;
  while (!ready && !exited && NowMicros() - start < std::int64_t{timeoutMs} * 1000) {
    ready = CountListeningPorts(base, count) == count;
    exited = !ready && ::waitpid(child, &status, WNOHANG) == child;
    if (!ready) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const double readyMs = static_cast<double>(NowMicros() - start) / 1000.0;
  std::cout << "ready_ms=" << readyMs << "\nready=" << (ready ? "yes" : "no") << "\n";
  if (ready) {
    const std::vector<pid_t> group = WithDescendants({child});
    std::cout << "threads=" << ThreadCount(child) << "\nprocesses=" << group.size() << "\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    std::cout << "threads_after_1s=" << ThreadCount(child) << "\npss_kib=" << PssKiB(child) << "\n";
  }
  if (!exited) {
    const std::int64_t stopAt = NowMicros();
    ::kill(-child, SIGTERM);
    while (!exited && NowMicros() - stopAt < 10'000'000) {
      exited = ::waitpid(child, &status, WNOHANG) == child;
      if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::cout << "stop_ms=" << static_cast<double>(NowMicros() - stopAt) / 1000.0 << "\n";
    if (!exited) {
      ::kill(-child, SIGKILL);
      ::waitpid(child, &status, 0);
      std::cout << "problem=the command did not stop within 10 s of SIGTERM\n";
    }
  }
  const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::cout << "exit_code=" << exitCode << "\n";
  return ready ? 0 : 2;
}

int RunFree(const LoadOptions& options) {
  return PortsAreFree(static_cast<int>(options.Number("base", 0)), static_cast<int>(options.Number("count", 1))) ? 0 : 1;
}

// Prints the first port of a free run of --count ports between --from and --to.
int RunFindFree(const LoadOptions& options) {
  const int base = FindFreePorts(static_cast<int>(options.Number("count", 1)), static_cast<int>(options.Number("from", 15000)),
                                 static_cast<int>(options.Number("to", 32767)));
  if (base < 0) return 1;
  std::cout << base << "\n";
  return 0;
}

int RunWaitListen(const LoadOptions& options) {
  const int base = static_cast<int>(options.Number("base", 0));
  const int count = static_cast<int>(options.Number("count", 1));
  const std::int64_t deadline = NowMicros() + options.Number("timeout-ms", 20000) * 1000;
  while (CountListeningPorts(base, count) != count) {
    if (NowMicros() > deadline) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const LoadOptions options(argc, argv);
    const std::string& mode = options.Mode();
    if (mode == "stream") return RunStream(options);
    if (mode == "short") return RunShort(options);
    if (mode == "refused") return RunRefused(options);
    if (mode == "ports") return RunPorts(options);
    if (mode == "latency") return RunLatency(options);
    if (mode == "startup") return RunStartup(options);
    if (mode == "soak") return RunSoak(options);
    if (mode == "free") return RunFree(options);
    if (mode == "find-free") return RunFindFree(options);
    if (mode == "wait-listen") return RunWaitListen(options);
    throw std::runtime_error("unknown mode " + mode);
  } catch (const std::exception& error) {
    std::cerr << "LoadGenerator: " << error.what() << "\n";
    return 1;
  }
}
