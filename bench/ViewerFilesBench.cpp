// The viewer's reading of large files without a window: the line index of a
// large printout built on its worker, the first screen before it ends, Go to
// end, reading what was appended, and the job list of a busy port's index.
//   ViewerFilesBench [megabytes] [jobs]   (defaults 4096 and 1000000)

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/ViewerBench.h"
#include "manager/FileLines.h"
#include "manager/JobTable.h"

namespace {

using orvel::bench::Clock;
using orvel::bench::MillisecondsSince;

long PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// Resident now, in MiB.
long ResidentMiB() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * 4096 / (1 << 20);
}

std::shared_ptr<const orvel::platform::SharedReadFile> Open(const std::string& path) {
  return std::make_shared<const orvel::platform::SharedReadFile>(orvel::platform::SharedReadFile::Open(path));
}

// Reads the lines a screen shows from first on.
std::size_t ReadScreen(const orvel::TLineIndex& index, const orvel::TFileBytes& bytes, std::uint64_t first) {
  std::size_t shown = 0;
  for (std::uint64_t line = first; line < index.LineCount() && line < first + 60; ++line)
    shown += index.Line(bytes, line).Length;
  return shown;
}

void IndexToEnd(orvel::TLineIndexer& indexer, orvel::TLineIndex& index) {
  while (!indexer.TakeInto(index)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  indexer.TakeInto(index);
}

void Printout(const std::string& path, std::size_t megabytes) {
  const auto file = Open(path);
  orvel::TFileBytes bytes(file);
  orvel::TLineIndex index;
  const auto start = Clock::now();
  orvel::TLineIndexer indexer(file, index.State(), file->Size());
  while (index.LineCount() < 60 && !indexer.TakeInto(index)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ReadScreen(index, bytes, 0);
  std::printf("%zu MB printout: first screen %.0f ms\n", megabytes, MillisecondsSince(start));
  IndexToEnd(indexer, index);
  std::printf("  whole line index %.0f ms: %llu lines, %zu marks\n", MillisecondsSince(start),
              static_cast<unsigned long long>(index.LineCount()), index.MarkCount());
  auto at = Clock::now();
  ReadScreen(index, bytes, index.LineCount() - 60);
  std::printf("  go to end %.1f ms\n", MillisecondsSince(at));

  orvel::bench::WritePrintout(path, 1 << 20, true);
  at = Clock::now();
  bytes.ForgetFrom(index.End());
  orvel::TLineIndexer appended(file, index.State(), file->Size());
  IndexToEnd(appended, index);
  ReadScreen(index, bytes, index.LineCount() - 60);
  std::printf("  refresh after 1 MB appended %.1f ms\n", MillisecondsSince(at));
  std::printf("  peak memory %ld MiB\n", PeakMiB());
}

void JobList(const std::string& path, std::size_t jobs) {
  {
    std::ofstream out(path, std::ios::binary);
    out << "#orvel-jobs\t1\tstart\tend\treceived\tstarted\tended\tpeer\tending\txxh3-128\r\n";
    for (std::size_t n = 0; n < jobs; ++n)
      out << n * 100 << '\t' << n * 100 + 100 << "\t100\t2026-12-15T10:42:03.123+01:00\t2026-12-15T10:42:04.500+01:00\t10.0.0."
          << n % 200 << ":1025\tclosed\t" << std::string(24, 'a') << std::hex << (0x10000000 + n % 50000) << std::dec
          << "\r\n";
  }
  const long before = ResidentMiB();
  const auto start = Clock::now();
  const auto file = Open(path);
  orvel::TJobTableReader reader(jobs * 100);
  std::string buffer(1 << 20, '\0');
  for (std::uint64_t offset = 0;;) {
    const std::size_t got = file->ReadAt(offset, buffer.data(), buffer.size());
    if (got == 0) break;
    reader.Add(std::string_view(buffer.data(), got));
    offset += got;
  }
  const orvel::TJobTable table = reader.Finish();
  std::printf("%zu-job index: table read %.0f ms, %zu jobs, memory %ld MiB\n", jobs,
              MillisecondsSince(start), table.Count(), ResidentMiB() - before);
  const auto at = Clock::now();
  const orvel::TJobRow row = table.Row(table.Count() / 2);
  std::printf("  one row %.3f ms (%s)\n", MillisecondsSince(at), row.Duplicate.c_str());
}

void LfOnly(const std::string& path) {
  {
    std::ofstream out(path, std::ios::binary);
    const std::string lines(1 << 20, '\n');
    for (int n = 0; n < 100; ++n) out << lines;
  }
  const long before = ResidentMiB();
  const auto file = Open(path);
  orvel::TLineIndex index;
  const auto start = Clock::now();
  orvel::TLineIndexer indexer(file, index.State(), file->Size());
  IndexToEnd(indexer, index);
  std::printf("100 MB of LF only: %llu lines indexed in %.0f ms, memory %ld MiB\n",
              static_cast<unsigned long long>(index.LineCount()), MillisecondsSince(start), ResidentMiB() - before);
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4096;
  const std::size_t jobs = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000000;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orvel-viewer-files-bench";
  std::filesystem::create_directories(dir);
  const std::string printout = (dir / "06000.mon").string();
  if (std::filesystem::space(dir).available < (megabytes + 200) << 20) {
    std::printf("%zu MB printout skipped: not enough free disk\n", megabytes);
  } else {
    orvel::bench::WritePrintout(printout, megabytes << 20, false);
    Printout(printout, megabytes);
  }
  std::filesystem::remove(printout);
  LfOnly((dir / "06001.mon").string());
  JobList((dir / "06002.jobs").string(), jobs);
  std::filesystem::remove_all(dir);
}
