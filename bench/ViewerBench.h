#pragma once
// What the viewer benchmarks of both toolkits share: the clock, the files
// they open, written as the service and the job index writer write them,
// and the figures they print, so that the two toolkits' lines compare.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace orvel::bench {

using Clock = std::chrono::steady_clock;

inline double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Lines as the service writes a printout: one per received chunk, CR LF.
void WritePrintout(const std::filesystem::path& path, std::size_t bytes, bool append);
// Lines of a dozen bytes ended by LF alone.
void WriteLfOnlyPrintout(const std::filesystem::path& path, std::size_t bytes);
// An index cutting a printout of printoutBytes into jobs parts of one size.
void WriteJobIndex(const std::filesystem::path& path, std::uint64_t printoutBytes, std::uint64_t jobs);

// The files of each case, in the benchmark's own directory.
inline constexpr char kLargePrintoutName[] = "06001.mon";
inline constexpr char kLfOnlyPrintoutName[] = "06002.mon";
inline constexpr char kJobsPrintoutName[] = "06003.mon";
inline constexpr char kJobIndexName[] = "06003.jobs";
inline constexpr std::uint64_t kMillionJobs = 1000000;
inline constexpr std::size_t kJobsPrintoutBytes = std::size_t{64} << 20;
// What the searches look for: every printout line starts with it, less its
// last letters, so that near misses cost comparisons.
inline constexpr char kMissingText[] = "invoice 2026/zzz";
// What Follow has to show once the service appended it.
inline constexpr char kAppendedLine[] = "one more line\r\n";

// A large printout shown while its lines are indexed in the background.
struct TLargePrintoutFigures {
  std::size_t Megabytes = 0;
  double WriteMs = 0;
  double FirstScreenMs = 0;
  double IndexMs = 0;
  std::uint64_t Lines = 0;
  int ProgressTexts = 0;
  double EndMs = 0;
  std::size_t EndTopLine = 0;
  double RefreshMs = 0;
  bool PlaceKept = false;
  double FollowMs = 0;
  bool FollowAtEnd = false;
  double SearchMs = 0;
  std::string SearchStatus;
  int SearchProgress = 0;
  double EscMs = 0;
  bool SearchingAfterEsc = false;
  bool OpenAfterEsc = false;
  double PeakMiB = 0;
  double BeforeMiB = 0;
};
void Print(const TLargePrintoutFigures& figures);
// Writes the large printout into dir, its size and the time taken into
// figures; its path.
std::filesystem::path WriteLargePrintout(const std::filesystem::path& dir, std::size_t megabytes,
                                         TLargePrintoutFigures& figures);

struct TLfOnlyFigures {
  std::size_t Megabytes = 0;
  std::size_t Lines = 0;
  double FirstScreenMs = 0;
  double IndexMs = 0;
  double PeakMiB = 0;
  double BeforeMiB = 0;
};
void Print(const TLfOnlyFigures& figures);

// A million short jobs in the index beside a small printout, each from a
// peer and with a hash of its own.
struct TMillionJobsFigures {
  std::size_t Jobs = 0;
  double ListShownMs = 0;
  // The processor time of it, where measured: on a shared machine the time
  // passed tells more of the others' load.
  double ListShownProcessorMs = 0;
  double SelectMs = 0;
  double PeakMiB = 0;
  double BeforeMiB = 0;
  // Where the list is read on a worker: the first screen of text, and then
  // the longest the window's thread went without a turn of its event loop
  // until the list was shown; 0 where not measured.
  double FirstScreenMs = 0;
  double LongestStallMs = 0;
  // From the click until the list shows its first rows; 0 where not
  // measured.
  double FirstRowsMs = 0;
};
void Print(const TMillionJobsFigures& figures);

}  // namespace orvel::bench
