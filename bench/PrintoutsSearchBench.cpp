// The search across every printout of a program directory of 501 ports,
// written as the service writes them with their job indexes: a text found
// nowhere and one found in 1 % of the jobs, each against ripgrep's
// `rg -F -c` over the same files in the same run; the first rows' delay
// after the first match is read, the peak memory, the journal of one day
// (a time filter with no text) and, where the machine lets the page cache be
// dropped, the search from the disk.
//   PrintoutsSearchBench [--mib total] [--dir directory] [--keep]
// The default total is 501 MiB; --mib 10240 is the ten gigabyte case. A
// directory given is filled unless it holds the printouts already, and kept.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/ViewerBench.h"
#include "common/OrvelJobIndexFormat.h"
#include "common/OrvelServerLog.h"
#include "manager/PrintoutsSearch.h"

namespace {

using orvel::bench::Clock;
using orvel::bench::MillisecondsSince;

constexpr int kPorts = 501;
constexpr int kFirstPort = 6000;
constexpr std::size_t kJobBytes = 16 << 10;
// A record of the printout: what one read of the connection brought.
constexpr std::size_t kChunkBytes = 64 << 10;
constexpr char kFoundText[] = "INV-2026/1187";
constexpr char kNowhereText[] = "invoice 2026/zzz";

std::string PortName(int port, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "%05d%s", port, extension);
  return name;
}

long PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// Lines of an invoice, chosen at random from a pool: "invoice 2026/" begins
// many of them, so that the text found nowhere meets near misses.
std::vector<std::string> LinePool() {
  std::mt19937 random(1187);
  std::vector<std::string> pool;
  char line[128];
  for (int i = 0; i < 4096; ++i) {
    if (i % 4 == 0)
      std::snprintf(line, sizeof line, "invoice 2026/%04u   customer %05u\r\n", unsigned(random() % 10000),
                    unsigned(random() % 100000));
    else
      std::snprintf(line, sizeof line, "  %3u x %-24s %9u.%02u CZK\r\n", unsigned(random() % 100),
                    i % 3 ? "Widget, blue" : "Service hour", unsigned(random() % 100000), unsigned(random() % 100));
    pool.emplace_back(line);
  }
  return pool;
}

// A job's start: the jobs of each port spread over the year 2026.
std::string StartedOf(std::size_t job, std::size_t jobs, int port) {
  const std::uint64_t second = job * (365ull * 86400 / std::max<std::size_t>(jobs, 1)) + std::uint64_t(port) * 13;
  const std::chrono::sys_days day = std::chrono::sys_days(std::chrono::year(2026) / 1 / 1) + std::chrono::days(second / 86400);
  const std::chrono::year_month_day date(day);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u.000+01:00", int(date.year()), unsigned(date.month()),
                unsigned(date.day()), unsigned(second % 86400 / 3600), unsigned(second % 3600 / 60),
                unsigned(second % 60));
  return text;
}

// One port's printout and index, job by job as the service records them.
std::uint64_t WritePort(const std::filesystem::path& dir, int port, std::size_t jobs,
                        const std::vector<std::string>& pool, std::mt19937& random, std::size_t& jobsWithText) {
  orvel::TServerLog printout((dir / PortName(port, ".mon")).string());
  std::ofstream index(dir / PortName(port, ".jobs"), std::ios::binary | std::ios::trunc);
  index << orvel::kJobIndexHeader << "\r\n";
  std::uint64_t at = 0;
  std::string chunk;
  for (std::size_t job = 0; job < jobs; ++job) {
    const bool withText = random() % 100 == 0;
    jobsWithText += withText ? 1 : 0;
    std::uint64_t received = 0;
    while (received < kJobBytes) {
      chunk.clear();
      while (chunk.size() < kChunkBytes && received + chunk.size() < kJobBytes)
        chunk += pool[random() % pool.size()];
      if (withText && received == 0) {
        chunk += "  order ";
        chunk += kFoundText;
        chunk += " paid\r\n";
      }
      printout.AddLine(chunk, true, orvel::TRecordPlace::Unreported);
      received += chunk.size();
    }
    const std::string started = StartedOf(job, jobs, port);
    char hash[33];
    std::snprintf(hash, sizeof hash, "%016llx%016llx", static_cast<unsigned long long>(port),
                  static_cast<unsigned long long>(job));
    std::string peer = "10.0.0.";
    peer += std::to_string(1 + job % 200);
    peer += ":1025";
    index << orvel::FormatJobLine({at, at + received, received, started, started, peer, "closed", hash, 0})
          << "\r\n";
    at += received;
  }
  printout.Close();
  return at;
}

void Generate(const std::filesystem::path& dir, std::uint64_t totalMiB) {
  const auto started = Clock::now();
  const std::vector<std::string> pool = LinePool();
  std::mt19937 random(33);
  const std::size_t jobs = std::max<std::size_t>(1, (totalMiB << 20) / kPorts / kJobBytes);
  std::uint64_t bytes = 0;
  std::size_t withText = 0;
  for (int port = kFirstPort; port < kFirstPort + kPorts; ++port)
    bytes += WritePort(dir, port, jobs, pool, random, withText);
  std::printf("generated %d printouts, %zu jobs each, %.0f MiB, the found text in %zu jobs: %.1f s\n", kPorts, jobs,
              double(bytes) / (1 << 20), withText, MillisecondsSince(started) / 1000);
}

struct TRun {
  double Milliseconds = 0;
  std::size_t Rows = 0;
  std::uint64_t Matches = 0;
  std::uint64_t Bytes = 0;
  // From the start to the first rows taken, and from the first match read.
  double FirstRows = -1;
  double AfterFirstMatch = -1;
};

std::vector<orvel::TPrintoutToSearch> Printouts() {
  std::vector<orvel::TPrintoutToSearch> files;
  for (int port = kFirstPort; port < kFirstPort + kPorts; ++port) files.push_back({PortName(port, ".mon"), 1250});
  return files;
}

// The search as the window runs it, its rows taken far more often than the
// window's tick, to see when they arrive.
TRun Search(const std::filesystem::path& dir, orvel::TPrintoutsQuery query) {
  TRun run;
  orvel::TSearchResults results;
  const auto started = Clock::now();
  orvel::TPrintoutsSearch search(dir.string() + "/", Printouts(), std::move(query));
  double firstMatch = -1;
  for (bool done = false; !done;) {
    const orvel::TPrintoutsProgress progress = search.Progress();
    done = progress.Done;
    if (progress.Matches > 0 && firstMatch < 0) firstMatch = MillisecondsSince(started);
    std::vector<orvel::TSearchHit> hits = search.TakeHits();
    if (!hits.empty() && run.FirstRows < 0) {
      run.FirstRows = MillisecondsSince(started);
      run.AfterFirstMatch = firstMatch < 0 ? 0 : run.FirstRows - firstMatch;
    }
    if (!hits.empty()) results.Add(std::move(hits));
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  run.Milliseconds = MillisecondsSince(started);
  run.Rows = results.Count();
  run.Matches = search.Progress().Matches;
  run.Bytes = search.Progress().BytesDone;
  return run;
}

double Ripgrep(const std::filesystem::path& dir, const std::string& needle, const char* flags) {
  std::string command = "rg ";
  for (const std::string& part : {std::string(flags), std::string(" -F -c -a -g '*.mon' '"), needle,
                                  std::string("' '"), dir.string(), std::string("' > /dev/null")})
    command += part;
  const auto started = Clock::now();
  const int status = std::system(command.c_str());
  const double ms = MillisecondsSince(started);
  // 1: nothing found, which is a result too.
  return status == 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 1) ? ms : -1;
}

// The day of the middle job of the first port: a day with jobs on every port.
std::string JournalDay(const std::filesystem::path& dir) {
  std::ifstream index(dir / PortName(kFirstPort, ".jobs"), std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(index, line);) lines.push_back(line);
  if (lines.size() < 2) return "2026-06-15";
  const std::string& middle = lines[1 + (lines.size() - 1) / 2];
  std::size_t tab = 0;
  for (int field = 0; field < 3 && tab != std::string::npos; ++field) tab = middle.find('\t', tab + 1);
  return tab == std::string::npos ? "2026-06-15" : middle.substr(tab + 1, 10);
}

bool DropCaches() {
  std::ofstream drop("/proc/sys/vm/drop_caches");
  drop << "3\n";
  drop.flush();
  return static_cast<bool>(drop);
}

// Ours with Match case against rg -F -c, and without against rg -F -i -c:
// the best of three each, alternating, in the same run with a warm cache.
void Compare(const std::filesystem::path& dir, const char* what, const std::u16string& needle, const char* text) {
  for (const bool matchCase : {true, false}) {
    TRun best;
    double rg = -1;
    for (int turn = 0; turn < 3; ++turn) {
      const TRun run = Search(dir, {needle, matchCase, {}});
      if (turn == 0 || run.Milliseconds < best.Milliseconds) best = run;
      const double r = Ripgrep(dir, text, matchCase ? "" : "-i");
      if (rg < 0 || (r >= 0 && r < rg)) rg = r;
    }
    const double gib = double(best.Bytes) / (1 << 30);
    std::printf("%-22s %-10s ours %6.0f ms (%.2f GiB/s, %zu rows, %llu matches)  %-11s %6.0f ms  ratio %.2f\n",
                what, matchCase ? "match case" : "any case", best.Milliseconds, gib / (best.Milliseconds / 1000),
                best.Rows, static_cast<unsigned long long>(best.Matches), matchCase ? "rg -F -c" : "rg -F -i -c", rg,
                rg / best.Milliseconds);
    if (best.FirstRows >= 0)
      std::printf("%-22s %-10s first rows %.1f ms after the start, %.1f ms after the first match was read\n", what,
                  matchCase ? "match case" : "any case", best.FirstRows, best.AfterFirstMatch);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Each figure shows as it is measured, also into a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::uint64_t totalMiB = 501;
  std::filesystem::path dir;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--mib" && i + 1 < argc)
      totalMiB = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--dir" && i + 1 < argc)
      dir = argv[++i], keep = true;
    else if (arg == "--keep")
      keep = true;
    else {
      std::fprintf(stderr, "usage: PrintoutsSearchBench [--mib total] [--dir directory] [--keep]\n");
      return 2;
    }
  }
  if (dir.empty()) dir = std::filesystem::temp_directory_path() / ("orvel-search-bench." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  if (!std::filesystem::exists(dir / PortName(kFirstPort + kPorts - 1, ".jobs"))) Generate(dir, totalMiB);
  if (Ripgrep(dir, kNowhereText, "") < 0) std::printf("rg did not run: install Debian's ripgrep\n");

  Compare(dir, "found nowhere", u"invoice 2026/zzz", kNowhereText);
  Compare(dir, "found in 1 % of jobs", u"INV-2026/1187", kFoundText);

  orvel::TPrintoutsQuery journal;
  journal.Filter.From = journal.Filter.To = JournalDay(dir);
  const TRun day = Search(dir, journal);
  std::printf("journal of %s, no text   %7.1f ms, %zu rows\n", journal.Filter.From.c_str(), day.Milliseconds, day.Rows);

  if (DropCaches()) {
    const TRun cold = Search(dir, {u"invoice 2026/zzz", false, {}});
    DropCaches();
    const double rg = Ripgrep(dir, kNowhereText, "");
    std::printf("cold cache, found nowhere: ours %.0f ms (%.0f MiB/s), rg -F -c %.0f ms\n", cold.Milliseconds,
                double(cold.Bytes) / (1 << 20) / (cold.Milliseconds / 1000), rg);
  } else {
    std::printf("cold cache: not measured, the page cache cannot be dropped here\n");
  }
  std::printf("peak memory (the whole benchmark, generation included) %ld MiB\n", PeakMiB());
  if (!keep) std::filesystem::remove_all(dir);
  return 0;
}
