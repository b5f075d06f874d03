#include "bench/ViewerBench.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>

namespace orvel::bench {

void WritePrintout(const std::filesystem::path& path, std::size_t bytes, bool append) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  std::string line;
  std::size_t written = 0;
  for (unsigned n = 0; written < bytes; ++n) {
    line = "INVOICE 2026/" + std::to_string(n) + "  Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1  qty 12  price 4.50  ";
    line.append(n % 7 * 6, '.');
    line += "\r\n";
    out << line;
    written += line.size();
  }
}

void WriteLfOnlyPrintout(const std::filesystem::path& path, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Nothing but line ends: a line for every byte, the most lines a file of
  // its size can hold.
  const std::string block(std::size_t{1} << 20, '\n');
  for (std::size_t written = 0; written < bytes; written += block.size()) out << block;
}

void WriteJobIndex(const std::filesystem::path& path, std::uint64_t printoutBytes, std::uint64_t jobs) {
  std::ofstream index(path, std::ios::binary | std::ios::trunc);
  index << "#orvel-jobs\t1\tstart\tend\treceived\tstarted\tended\tpeer\tending\txxh3-128\r\n";
  for (std::uint64_t job = 0; job < jobs; ++job)
    index << job * printoutBytes / jobs << '\t' << (job + 1) * printoutBytes / jobs << '\t' << printoutBytes / jobs
          << "\t2026-12-15T10:42:03.123+01:00\t2026-12-15T10:42:04.456+01:00\t10." << (job >> 16) % 256 << '.'
          << (job >> 8) % 256 << '.' << job % 256 << ":1025\tclosed\t" << std::setw(32) << std::setfill('0') << std::hex << job << std::dec
          << std::setfill(' ') << "\r\n";
}

std::filesystem::path WriteLargePrintout(const std::filesystem::path& dir, std::size_t megabytes,
                                         TLargePrintoutFigures& figures) {
  figures.Megabytes = megabytes;
  const std::filesystem::path printout = dir / kLargePrintoutName;
  const auto start = Clock::now();
  WritePrintout(printout, megabytes << 20, false);
  figures.WriteMs = MillisecondsSince(start);
  return printout;
}

void Print(const TLargePrintoutFigures& figures) {
  std::printf("\nlarge printout: %zu MiB written in %.0f ms\n", figures.Megabytes, figures.WriteMs);
  std::printf("first screen:                  %.0f ms\n", figures.FirstScreenMs);
  std::printf("whole line index:              %.0f ms more (%llu lines, %d progress texts shown)\n", figures.IndexMs,
              static_cast<unsigned long long>(figures.Lines), figures.ProgressTexts);
  std::printf("Go to end:                     %.1f ms (top line %zu)\n", figures.EndMs, figures.EndTopLine);
  std::printf("Refresh after 1 MB appended:   %.1f ms (the place kept: %s)\n", figures.RefreshMs,
              figures.PlaceKept ? "yes" : "no");
  std::printf("Follow, appended line shown:   %.0f ms (still at the end: %s)\n", figures.FollowMs,
              figures.FollowAtEnd ? "yes" : "no");
  std::printf("search finding nothing:        %.0f ms (%s; progress seen %d times)\n", figures.SearchMs,
              figures.SearchStatus.c_str(), figures.SearchProgress);
  std::printf("Esc stopping a search:         %.1f ms (searching: %s, window open: %s)\n", figures.EscMs,
              figures.SearchingAfterEsc ? "yes" : "no", figures.OpenAfterEsc ? "yes" : "no");
  std::printf("peak memory:                   %.0f MiB (%.0f MiB resident before opening)\n", figures.PeakMiB,
              figures.BeforeMiB);
}

void Print(const TLfOnlyFigures& figures) {
  std::printf("\n%zu MiB of LF-only lines (%zu lines): first screen %.0f ms, index %.0f ms more, peak %.0f MiB "
              "(%.0f MiB resident before)\n",
              figures.Megabytes, figures.Lines, figures.FirstScreenMs, figures.IndexMs, figures.PeakMiB,
              figures.BeforeMiB);
}

void Print(const TMillionJobsFigures& figures) {
  const std::string processor =
      figures.ListShownProcessorMs > 0 ? " (" + std::to_string(std::lround(figures.ListShownProcessorMs)) + " ms processor)"
                                       : "";
  std::printf("\n%zu jobs: list shown %.0f ms%s, selecting a job %.1f ms, peak %.0f MiB (%.0f MiB resident before)\n",
              figures.Jobs, figures.ListShownMs, processor.c_str(), figures.SelectMs, figures.PeakMiB,
              figures.BeforeMiB);
  if (figures.FirstScreenMs > 0)
    std::printf("  first screen of text %.0f ms, then the list read in the background\n", figures.FirstScreenMs);
  if (figures.FirstRowsMs > 0)
    std::printf("  first rows of the list shown after %.1f ms\n", figures.FirstRowsMs);
  if (figures.LongestStallMs > 0)
    std::printf("  longest the window's thread went without a turn meanwhile: %.1f ms\n", figures.LongestStallMs);
}

}  // namespace orvel::bench
