#pragma once
// Looking for a text in every printout of the program directory at once,
// answered as jobs through each printout's job index. Each printout is read
// once, front to back, a megabyte at a time, by one of up to two worker
// threads; its needle is written into the code page chosen for that
// printout, with the rules of the one-file search. What is found is handed
// to the window's thread as it is found (TakeHits), and a list of rows
// sorted by time with a cap keeps the memory bounded (TSearchResults).
// Without a filter a printout's index is read only once a match in it
// needs its job. Filters on the jobs' time and peer are answered from the
// job indexes, of which only each job's span, time and peer are kept: with
// no needle nothing else is read, with one only the bytes of the admitted
// jobs are. A printout is searched up to the size it had when it was
// opened; one that is gone is skipped with a note.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "manager/TextLayout.h"
#include "manager/TextSearch.h"
#include "platform/SharedReadFile.h"

namespace orvel {

// The peers a filter admits: every one, an IPv4 range, or one host by its
// text (a name, an IPv6 address).
struct TPeerFilter {
  bool Any = true;
  std::uint32_t From = 0;
  std::uint32_t To = 0xFFFFFFFF;
  std::string Host;

  // peer as the index writes it: "10.0.0.7:1025", "[::1]:1025", a name.
  bool Admits(std::string_view peer) const;
};

// "" (every peer), "10.0.0.7", "10.0.0.0/24", "10.0.0.1-10.0.0.9", or any
// other host text compared as it is; none for an IPv4 form out of shape.
std::optional<TPeerFilter> ParsePeerFilter(std::string_view text);

// Jobs that began from From up to To, both as the job list shows times
// ("2026-12-15 10:42:03") and compared as far as they are given, so that
// "2026-12-15" as To takes that whole day; empty for no bound.
struct TJobFilter {
  std::string From;
  std::string To;
  TPeerFilter Peer;

  bool Any() const { return From.empty() && To.empty() && Peer.Any; }
  // started as the index writes it: "2026-12-15T10:42:03.123+01:00".
  bool Admits(std::string_view started, std::string_view peer) const;
};

struct TPrintoutsQuery {
  // Empty: every admitted job is listed, no printout is read.
  std::u16string Needle;
  bool MatchCase = false;
  TJobFilter Filter;
};

struct TPrintoutToSearch {
  std::string Name;  // "06000.mon"
  int CodePage = 0;  // as the viewer shows the file
};

// One row: a job holding a match (or admitted by the filter alone), or a
// match in a printout that has no usable job index (Job < 0).
struct TSearchHit {
  std::uint32_t File = 0;  // in the list searched
  std::int64_t Job = -1;   // from 0 in the printout's index
  std::string Started;     // as the index writes it; empty without a job
  std::string Peer;
  std::uint64_t Received = 0;
  std::string Ending;
  std::uint64_t Matches = 0;
  // The first match's byte in the printout (the job's first byte when no
  // needle was given).
  std::uint64_t Offset = 0;
  // The first match's line around it, as the file's code page shows it.
  std::string Line;  // UTF-8

  // "2026-12-15 10:42:03", empty without a job.
  std::string Time() const;
};

struct TPrintoutsProgress {
  std::size_t Files = 0;
  std::size_t FilesDone = 0;
  std::uint64_t Bytes = 0;  // to read, as the files were listed
  std::uint64_t BytesDone = 0;
  std::uint64_t Matches = 0;
  bool Done = false;
};

// What one printout's search reports; called on the worker.
class IPrintoutSink {
 public:
  virtual void Hits(std::vector<TSearchHit>&& hits) = 0;
  virtual void Note(std::string note) = 0;
  // Bytes looked at; false to stop.
  virtual bool Searched(std::uint64_t bytes, std::uint64_t matches) = 0;

 protected:
  ~IPrintoutSink() = default;
};

// Searches one printout (and its job index beside it) of directory, which
// ends with the path separator, shown in layout's code page. search is the
// needle written into it, null for an empty needle.
void SearchPrintout(const std::string& directory, const TPrintoutToSearch& file, std::uint32_t fileNumber,
                    const TPrintoutsQuery& query, const TLineLayout& layout, const TTextSearch* search,
                    IPrintoutSink& sink);

// Runs the search on worker threads from construction on; destroying it
// stops them at once. The methods are called from the window's thread.
class TPrintoutsSearch final : private IPrintoutSink {
 public:
  TPrintoutsSearch(std::string directory, std::vector<TPrintoutToSearch> files, TPrintoutsQuery query,
                   unsigned threads = 2);
  ~TPrintoutsSearch();
  TPrintoutsSearch(const TPrintoutsSearch&) = delete;
  TPrintoutsSearch& operator=(const TPrintoutsSearch&) = delete;

  void Stop() { stop_ = true; }
  TPrintoutsProgress Progress() const;
  // The rows found since the last call.
  std::vector<TSearchHit> TakeHits();
  // Printouts skipped or read without their index, and why.
  std::vector<std::string> TakeNotes();
  // Per-match rows are only counted once this many are delivered.
  static constexpr std::uint64_t kMatchRows = 100000;
  // Bytes read at a time from a printout: large, and small enough to stay
  // in the processor's cache between the read and the scan.
  static constexpr std::size_t kReadSize = 1 << 20;

 private:
  // One code page's layout and needle, shared by the workers.
  struct TCodePage {
    TLineLayout Layout;
    std::optional<TTextSearch> Search;
  };

  void Work();
  const TCodePage& CodePageOf(int codePage) const;
  void Hits(std::vector<TSearchHit>&& hits) override;
  void Note(std::string note) override;
  bool Searched(std::uint64_t bytes, std::uint64_t matches) override;

  const std::string directory_;
  const std::vector<TPrintoutToSearch> files_;
  const TPrintoutsQuery query_;
  std::uint64_t bytes_ = 0;
  std::vector<TCodePage> codePages_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> filesDone_{0};
  std::atomic<std::size_t> working_{0};
  std::atomic<std::uint64_t> bytesDone_{0};
  std::atomic<std::uint64_t> matches_{0};
  mutable std::mutex mutex_;
  std::vector<TSearchHit> hits_;
  std::vector<std::string> notes_;
  std::vector<std::thread> threads_;
};

// The rows shown, sorted by the jobs' start times (rows without a job
// last), at most cap of them: the later ones past it are only counted.
class TSearchResults {
 public:
  explicit TSearchResults(std::size_t cap = 100000) : cap_(cap) {}
  void Add(std::vector<TSearchHit> hits);
  void Clear();
  std::size_t Count() const { return rows_.size(); }
  const TSearchHit& Row(std::size_t index) const { return rows_[index]; }
  // Rows found past the cap.
  std::uint64_t Rest() const { return rest_; }

 private:
  std::size_t cap_;
  std::vector<TSearchHit> rows_;
  std::uint64_t rest_ = 0;
};

}  // namespace orvel
