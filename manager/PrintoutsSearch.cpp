#include "manager/PrintoutsSearch.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "common/OrvelJobIndexFormat.h"
#include "common/OrvelServerLog.h"
#include "manager/JobIndex.h"
#include "manager/JobTable.h"
#include "manager/LineBreakFinder.h"
#include "manager/TextLayout.h"
#include "platform/FilePath.h"
#include "platform/Files.h"

namespace orvel {
namespace {

// Read at a time from a printout, and from an index.
constexpr std::size_t kReadSize = TPrintoutsSearch::kReadSize;
constexpr std::size_t kIndexReadSize = 1 << 20;
// The line shown around a match: bytes before it and after it at most.
constexpr std::size_t kLineBefore = 40;
constexpr std::size_t kLineAfter = 80;
// Rows of one printout without an index past which its matches are only
// counted.
constexpr std::uint64_t kMatchRowsPerFile = TPrintoutsSearch::kMatchRows;
// Rows are handed over after every read, and within one after this many.
constexpr std::size_t kHitsPerHandOver = 256;

std::optional<std::uint32_t> Ipv4Of(std::string_view text) {
  std::uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() || value > 255) return std::nullopt;
    address = address << 8 | value;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (part < 3) {
      if (text.empty() || text[0] != '.') return std::nullopt;
      text.remove_prefix(1);
    }
  }
  if (!text.empty()) return std::nullopt;
  return address;
}

bool LooksLikeIpv4(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789./- ") == std::string_view::npos;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The host of "10.0.0.7:1025" or "[::1]:1025".
std::string_view HostOf(std::string_view peer) {
  if (!peer.empty() && peer[0] == '[') {
    const std::size_t close = peer.find(']');
    return close == std::string_view::npos ? peer : peer.substr(1, close - 1);
  }
  const std::size_t colon = peer.find(':');
  if (colon != std::string_view::npos && peer.find(':', colon + 1) == std::string_view::npos)
    return peer.substr(0, colon);
  return peer;
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n' || c == '\f'; }

// The line around a match of length bytes at offset, cut at line breaks and
// at a few dozen bytes either side, in the file's code page.
std::string LineAround(const platform::SharedReadFile& file, std::uint64_t size, std::uint64_t offset,
                       std::size_t length, const TLineLayout& layout) {
  const std::uint64_t from = offset - std::min<std::uint64_t>(offset, kLineBefore);
  const std::uint64_t to = std::min<std::uint64_t>(size, offset + length + kLineAfter);
  std::string bytes(static_cast<std::size_t>(to - from), '\0');
  bytes.resize(file.ReadAt(from, bytes.data(), bytes.size()));
  std::size_t begin = static_cast<std::size_t>(offset - from);
  std::size_t end = std::min(bytes.size(), begin + length);
  while (begin > 0 && !IsLineBreak(bytes[begin - 1])) --begin;
  while (end < bytes.size() && !IsLineBreak(bytes[end])) ++end;
  const TDisplayLine line = layout.Layout(std::string_view(bytes).substr(begin, end - begin), false);
  return Utf8Of(line.Text);
}

// The part of a printout a job took, its number in the index, and where its
// line lies in the index, to be read again for the job's row.
struct TSpan {
  std::uint64_t Start = 0;
  std::uint64_t End = 0;
  std::uint64_t LineAt = 0;
  std::uint32_t Job = 0;
  std::uint16_t LineLength = 0;
};

// The job index beside a printout and its size now; none when there is
// none, or it cannot be opened (noted).
void OpenIndex(const std::string& path, const std::string& name, IPrintoutSink& sink,
               std::unique_ptr<platform::SharedReadFile>& index, std::uint64_t& indexSize) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(platform::PathOf(path), error)) return;
  try {
    index = std::make_unique<platform::SharedReadFile>(platform::SharedReadFile::Open(path));
    indexSize = index->Size();
  } catch (const platform::FileError& failure) {
    sink.Note(name + ": job index not read: " + SystemErrorText(failure.Code()));
    index.reset();
  }
}

TSearchHit HitOfJob(std::uint32_t fileNumber, std::size_t number, const TJobLineView& job) {
  TSearchHit hit;
  hit.File = fileNumber;
  hit.Job = static_cast<std::int64_t>(number);
  hit.Started = job.Started;
  hit.Peer = job.Peer;
  hit.Received = job.Received;
  hit.Ending = job.Ending;
  hit.Offset = job.Start;
  return hit;
}

// What the search takes from a job index: the admitted jobs' spans (or,
// listing them, their rows) and the bytes of the others.
struct TIndexJobs {
  std::vector<TSpan> Spans;
  std::uint64_t Passed = 0;
  // Empty when the index can be used; else why it is not.
  std::string Ignored;
};

// Reads a job index's lines by the job list's rules (the same jobs,
// numbered alike, the same reasons to ignore the whole index) but keeps of
// each job only its span, and only when the filter admits it; listing,
// the admitted jobs' rows go to the sink once the whole index is read.
class TIndexReader {
 public:
  TIndexReader(std::uint64_t printoutSize, const TJobFilter& filter, std::uint32_t fileNumber,
               IPrintoutSink* listTo)
      : rules_(printoutSize), filter_(filter), fileNumber_(fileNumber), listTo_(listTo) {}

  void Add(std::string_view bytes) {
    lines_.Add(bytes, [this](std::string_view line, std::uint64_t at, std::uint64_t length) { Line(line, at, length); });
  }

  TIndexJobs Finish() {
    lines_.Finish([this](std::string_view line, std::uint64_t at, std::uint64_t length) { Line(line, at, length); });
    if (!hits_.empty()) listTo_->Hits(std::move(hits_));
    return std::move(jobs_);
  }

 private:
  void Line(std::string_view line, std::uint64_t at, std::uint64_t length) {
    TJobLineVerdict verdict = rules_.Judge(line, length);
    if (verdict.Kind == TJobLineKind::Header || verdict.Kind == TJobLineKind::Misfit) {
      jobs_ = {};
      hits_.clear();
      jobs_.Ignored = std::move(verdict.Why);
    }
    if (verdict.Kind != TJobLineKind::Job) return;
    const TJobLineView& job = verdict.Job;
    const std::size_t number = rules_.Count() - 1;
    if (!filter_.Admits(job.Started, job.Peer)) {
      jobs_.Passed += job.End - job.Start;
      return;
    }
    if (listTo_) {
      hits_.push_back(HitOfJob(fileNumber_, number, job));
      return;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    jobs_.Spans.push_back({job.Start, job.End, at, static_cast<std::uint32_t>(number),
                           static_cast<std::uint16_t>(line.size())});
  }

  TIndexLineSplitter lines_{TJobLineRules::kLongestLine};
  TJobLineRules rules_;
  const TJobFilter& filter_;
  const std::uint32_t fileNumber_;
  IPrintoutSink* const listTo_;
  TIndexJobs jobs_;
  std::vector<TSearchHit> hits_;
};

TIndexJobs ReadIndex(const platform::SharedReadFile& index, std::uint64_t indexSize, TIndexReader& reader) {
  const std::unique_ptr<char[]> piece = std::make_unique_for_overwrite<char[]>(kIndexReadSize);
  for (std::uint64_t at = 0; at < indexSize;) {
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kIndexReadSize, indexSize - at));
    const std::size_t read = index.ReadAt(at, piece.get(), length);
    if (read == 0) break;
    reader.Add(std::string_view(piece.get(), read));
    at += read;
  }
  return reader.Finish();
}

// A job's row from its line, read again; the line is taken only as long as
// it still tells of the same bytes (an index replaced meanwhile does not).
TSearchHit RowOfJob(const platform::SharedReadFile& index, std::uint32_t fileNumber, const TSpan& span) {
  std::string line(span.LineLength, '\0');
  line.resize(index.ReadAt(span.LineAt, line.data(), line.size()));
  const auto job = ParseJobLineView(line);
  if (job && job->Start == span.Start && job->End == span.End) return HitOfJob(fileNumber, span.Job, *job);
  TSearchHit hit;
  hit.File = fileNumber;
  hit.Job = span.Job;
  hit.Offset = span.Start;
  return hit;
}

// Finds every match, not overlapping, in ranges of a file read front to back
// in large pieces; a match across two pieces is found whole.
class TScanner {
 public:
  TScanner(const platform::SharedReadFile& file, const TTextSearch& search, IPrintoutSink& sink)
      : file_(file),
        search_(search),
        sink_(sink),
        keep_(search.Length() - 1),
        buffer_(std::make_unique_for_overwrite<char[]>(keep_ + kReadSize)) {}

  // found(offset) for each match in [from, to), and after each read
  // read(end) with the end of the bytes where every match is found; false
  // once stopped.
  template <class TFound, class TRead>
  bool Scan(std::uint64_t from, std::uint64_t to, TFound&& found, TRead&& read) {
    std::size_t carry = 0;
    std::uint64_t base = from;
    for (std::uint64_t at = from; at < to;) {
      const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kReadSize, to - at));
      const std::size_t got = file_.ReadAt(at, buffer_.get() + carry, length);
      const std::string_view bytes(buffer_.get(), carry + got);
      std::size_t pos = 0;
      std::uint64_t matches = 0;
      for (auto match = search_.FindForward(bytes, 0); match; match = search_.FindForward(bytes, pos)) {
        found(base + match->Offset);
        pos = match->End();
        ++matches;
      }
      // The last bytes that may begin a match go before the next read.
      const std::size_t kept = std::max(pos, bytes.size() - std::min(bytes.size(), keep_));
      carry = bytes.size() - kept;
      std::memmove(buffer_.get(), buffer_.get() + kept, carry);
      base += kept;
      at += got;
      read(base);
      if (!sink_.Searched(got, matches)) return false;
      // The file was emptied or cut: what it held is searched.
      if (got < length) break;
    }
    return true;
  }

 private:
  const platform::SharedReadFile& file_;
  const TTextSearch& search_;
  IPrintoutSink& sink_;
  const std::size_t keep_;
  std::unique_ptr<char[]> buffer_;
};

// The search of one printout with its jobs: the matches are counted by job,
// and a job's row handed over once the scan has passed it.
class TPrintoutScan {
 public:
  TPrintoutScan(const platform::SharedReadFile& file, std::uint64_t size, std::uint32_t fileNumber,
                const TTextSearch& search, const TLineLayout& layout, IPrintoutSink& sink)
      : file_(file), size_(size), fileNumber_(fileNumber), search_(search), layout_(layout), sink_(sink) {}

  // Jobs, in the printout's order, and the index their rows are read from.
  void Jobs(std::vector<TSpan> spans, const platform::SharedReadFile* index) {
    spans_ = std::move(spans);
    index_ = index;
  }
  // Or the jobs read only when the first match needs them; load gives the
  // spans, none when the index is not to be used.
  void JobsWhenFound(std::function<std::vector<TSpan>()> load, const platform::SharedReadFile* index) {
    load_ = std::move(load);
    index_ = index;
  }

  void Run(bool wholeFile) {
    TScanner scanner(file_, search_, sink_);
    const auto found = [this](std::uint64_t offset) { Found(offset); };
    // The rows of the jobs passed go to the window after every read.
    const auto read = [this](std::uint64_t end) {
      PassJobsBefore(end);
      HandOver();
    };
    if (wholeFile) {
      if (!scanner.Scan(0, size_, found, read)) return;
    } else {
      // Neighbouring jobs are read as one range.
      for (std::size_t i = 0; i < spans_.size();) {
        std::size_t last = i;
        while (last + 1 < spans_.size() && spans_[last + 1].Start == spans_[last].End) ++last;
        if (!scanner.Scan(spans_[i].Start, spans_[last].End, found, read)) return;
        i = last + 1;
      }
    }
    PassJobsBefore(UINT64_MAX);
    HandOver();
  }

 private:
  void Found(std::uint64_t offset) {
    if (load_) spans_ = std::exchange(load_, nullptr)();
    PassJobsBefore(offset);
    if (next_ < spans_.size() && spans_[next_].Start <= offset) {
      if (matches_++ == 0) {
        firstMatch_ = offset;
        firstLine_ = LineAround(file_, size_, offset, search_.Length(), layout_);
      }
      return;
    }
    if (matchRows_++ >= kMatchRowsPerFile) return;
    TSearchHit hit;
    hit.File = fileNumber_;
    hit.Matches = 1;
    hit.Offset = offset;
    hit.Line = LineAround(file_, size_, offset, search_.Length(), layout_);
    Add(std::move(hit));
  }

  // Hands over the rows of the jobs that end at or before offset.
  void PassJobsBefore(std::uint64_t offset) {
    while (next_ < spans_.size() && spans_[next_].End <= offset) {
      if (matches_ > 0) {
        TSearchHit hit = RowOfJob(*index_, fileNumber_, spans_[next_]);
        hit.Matches = matches_;
        hit.Offset = firstMatch_;
        hit.Line = std::move(firstLine_);
        Add(std::move(hit));
      }
      matches_ = 0;
      ++next_;
    }
  }

  void Add(TSearchHit hit) {
    hits_.push_back(std::move(hit));
    if (hits_.size() >= kHitsPerHandOver) HandOver();
  }

  void HandOver() {
    if (!hits_.empty()) sink_.Hits(std::exchange(hits_, {}));
  }

  const platform::SharedReadFile& file_;
  const std::uint64_t size_;
  const std::uint32_t fileNumber_;
  const TTextSearch& search_;
  const TLineLayout& layout_;
  IPrintoutSink& sink_;
  std::vector<TSpan> spans_;
  std::function<std::vector<TSpan>()> load_;
  const platform::SharedReadFile* index_ = nullptr;
  std::size_t next_ = 0;
  std::uint64_t matches_ = 0;
  std::uint64_t firstMatch_ = 0;
  std::string firstLine_;
  std::uint64_t matchRows_ = 0;
  std::vector<TSearchHit> hits_;
};

void SearchPrintoutFile(const std::string& directory, const TPrintoutToSearch& file, std::uint32_t fileNumber,
                        const TPrintoutsQuery& query, const TLineLayout& layout, const TTextSearch* search,
                        IPrintoutSink& sink) {
  // The index first: every job line in it refers to bytes the service had
  // already written to the printout.
  std::unique_ptr<platform::SharedReadFile> index;
  std::uint64_t indexSize = 0;
  OpenIndex(directory + JobIndexFileName(file.Name), file.Name, sink, index, indexSize);
  const platform::SharedReadFile printout = platform::SharedReadFile::Open(directory + file.Name);
  const std::uint64_t size = printout.Size();

  const bool filtered = !query.Filter.Any();
  const auto readJobs = [&] {
    TIndexReader reader(size, query.Filter, fileNumber, search ? nullptr : &sink);
    TIndexJobs jobs = ReadIndex(*index, indexSize, reader);
    if (!jobs.Ignored.empty()) sink.Note(file.Name + ": job index ignored: " + jobs.Ignored);
    return jobs;
  };
  if (search && !filtered) {
    // The index is read only once a match needs its job: a printout that
    // holds none costs no read of its index.
    TPrintoutScan scan(printout, size, fileNumber, *search, layout, sink);
    if (index) scan.JobsWhenFound([&] { return readJobs().Spans; }, index.get());
    scan.Run(true);
    return;
  }
  TIndexJobs jobs;
  if (index) {
    jobs = readJobs();
    if (!jobs.Ignored.empty()) index.reset();
  }
  if (!index || !search) {
    if (!index && filtered) sink.Note(file.Name + ": no job index to filter by");
    sink.Searched(size, 0);
    return;
  }
  if (jobs.Passed > 0 && !sink.Searched(jobs.Passed, 0)) return;
  TPrintoutScan scan(printout, size, fileNumber, *search, layout, sink);
  scan.Jobs(std::move(jobs.Spans), index.get());
  scan.Run(false);
}

bool Earlier(const TSearchHit& a, const TSearchHit& b) {
  if (a.Started.empty() != b.Started.empty()) return b.Started.empty();
  if (a.Started != b.Started) return a.Started < b.Started;
  if (a.File != b.File) return a.File < b.File;
  return a.Offset < b.Offset;
}

}  // namespace

bool TPeerFilter::Admits(std::string_view peer) const {
  if (Any) return true;
  const std::string_view host = HostOf(peer);
  if (!Host.empty()) return host == Host;
  const std::optional<std::uint32_t> address = Ipv4Of(host);
  return address && *address >= From && *address <= To;
}

std::optional<TPeerFilter> ParsePeerFilter(std::string_view text) {
  text = Trimmed(text);
  TPeerFilter filter;
  if (text.empty()) return filter;
  filter.Any = false;
  if (!LooksLikeIpv4(text)) {
    filter.Host = std::string(text);
    return filter;
  }
  if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    const auto address = Ipv4Of(Trimmed(text.substr(0, slash)));
    unsigned bits = 0;
    const std::string_view length = Trimmed(text.substr(slash + 1));
    const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), bits);
    if (!address || error != std::errc() || end != length.data() + length.size() || bits > 32) return std::nullopt;
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    filter.From = *address & mask;
    filter.To = filter.From | ~mask;
    return filter;
  }
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    const auto from = Ipv4Of(Trimmed(text.substr(0, dash)));
    const auto to = Ipv4Of(Trimmed(text.substr(dash + 1)));
    if (!from || !to || *from > *to) return std::nullopt;
    filter.From = *from;
    filter.To = *to;
    return filter;
  }
  const auto address = Ipv4Of(text);
  if (!address) return std::nullopt;
  filter.From = filter.To = *address;
  return filter;
}

bool TJobFilter::Admits(std::string_view started, std::string_view peer) const {
  if (Any()) return true;
  // The time as the job list shows it, without making a string of it.
  char shown[19];
  const std::size_t length = std::min(started.size(), sizeof shown);
  std::copy_n(started.data(), length, shown);
  if (length > 10) shown[10] = ' ';
  const std::string_view time(shown, length);
  if (!From.empty() && time < From) return false;
  if (!To.empty() && std::string_view(time).substr(0, To.size()) > To) return false;
  return Peer.Admits(peer);
}

std::string TSearchHit::Time() const { return Started.empty() ? std::string() : ShownTime(Started); }

void SearchPrintout(const std::string& directory, const TPrintoutToSearch& file, std::uint32_t fileNumber,
                    const TPrintoutsQuery& query, const TLineLayout& layout, const TTextSearch* search,
                    IPrintoutSink& sink) {
  try {
    SearchPrintoutFile(directory, file, fileNumber, query, layout, search, sink);
  } catch (const platform::FileError& error) {
    sink.Note(file.Name + ": skipped: " + SystemErrorText(error.Code()));
  }
}

TPrintoutsSearch::TPrintoutsSearch(std::string directory, std::vector<TPrintoutToSearch> files, TPrintoutsQuery query,
                                   unsigned threads)
    : directory_(std::move(directory)), files_(std::move(files)), query_(std::move(query)) {
  for (const TPrintoutToSearch& file : files_) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(platform::PathOf(directory_ + file.Name), error);
    if (!error) bytes_ += size;
    // The code page's tables are made here: the system's converters are not
    // to be loaded by two threads at once.
    const bool known = std::any_of(codePages_.begin(), codePages_.end(), [&file](const TCodePage& page) {
      return page.Layout.CodePage() == file.CodePage;
    });
    if (!known) {
      TLineLayout layout(file.CodePage);
      std::optional<TTextSearch> search;
      if (!query_.Needle.empty()) search.emplace(query_.Needle, layout, query_.MatchCase);
      codePages_.push_back({std::move(layout), std::move(search)});
    }
  }
  const std::size_t count = std::min<std::size_t>(std::max(threads, 1u), files_.size());
  working_ = count;
  for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { Work(); });
}

TPrintoutsSearch::~TPrintoutsSearch() {
  stop_ = true;
  for (std::thread& thread : threads_) thread.join();
}

void TPrintoutsSearch::Work() {
  for (std::size_t i = next_++; i < files_.size() && !stop_; i = next_++) {
    const TCodePage& page = CodePageOf(files_[i].CodePage);
    SearchPrintout(directory_, files_[i], static_cast<std::uint32_t>(i), query_, page.Layout,
                   page.Search ? &*page.Search : nullptr, *this);
    ++filesDone_;
  }
  --working_;
}

const TPrintoutsSearch::TCodePage& TPrintoutsSearch::CodePageOf(int codePage) const {
  return *std::find_if(codePages_.begin(), codePages_.end(),
                       [codePage](const TCodePage& page) { return page.Layout.CodePage() == codePage; });
}

void TPrintoutsSearch::Hits(std::vector<TSearchHit>&& hits) {
  const std::lock_guard lock(mutex_);
  if (hits_.empty())
    hits_ = std::move(hits);
  else
    hits_.insert(hits_.end(), std::make_move_iterator(hits.begin()), std::make_move_iterator(hits.end()));
}

void TPrintoutsSearch::Note(std::string note) {
  const std::lock_guard lock(mutex_);
  notes_.push_back(std::move(note));
}

bool TPrintoutsSearch::Searched(std::uint64_t bytes, std::uint64_t matches) {
  bytesDone_ += bytes;
  matches_ += matches;
  return !stop_;
}

TPrintoutsProgress TPrintoutsSearch::Progress() const {
  return {files_.size(), filesDone_, bytes_, bytesDone_, matches_, working_ == 0};
}

std::vector<TSearchHit> TPrintoutsSearch::TakeHits() {
  const std::lock_guard lock(mutex_);
  return std::exchange(hits_, {});
}

std::vector<std::string> TPrintoutsSearch::TakeNotes() {
  const std::lock_guard lock(mutex_);
  return std::exchange(notes_, {});
}

void TSearchResults::Add(std::vector<TSearchHit> hits) {
  std::sort(hits.begin(), hits.end(), Earlier);
  const std::size_t before = rows_.size();
  rows_.insert(rows_.end(), std::make_move_iterator(hits.begin()), std::make_move_iterator(hits.end()));
  std::inplace_merge(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(before), rows_.end(), Earlier);
  if (rows_.size() > cap_) {
    rest_ += rows_.size() - cap_;
    rows_.resize(cap_);
  }
}

void TSearchResults::Clear() {
  rows_.clear();
  rest_ = 0;
}

}  // namespace orvel
