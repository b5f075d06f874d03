/*
 * Reads a job index into a packed table and unpacks single jobs from it again. Bytes go from
 * TJobTableReader::Add through the line splitter to Line, which has TJobLineRules judge the line,
 * turns an admitted job's times and texts into numbers and passes them to TJobTable::Append. Job
 * undoes this, so the packing and unpacking functions must change in pairs. TJobIndexReading runs
 * a reader on a worker thread and gives the owner growing copies of its table under a mutex.
 */
#include "manager/JobTable.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <new>
#include <random>

#include "common/OrvelJobIndexFormat.h"
#include "manager/LineBreakFinder.h"

namespace orvel {
namespace {

// Marks a time kept as text in oddTimes_. A packed time takes 61 bits for its fields and one for
// the zone's sign, so the top bit is free to tell the two apart.
constexpr std::uint64_t kOddTime = 1ull << 63;
// Job decodes from the start of a block, so a larger number saves space but makes showing a row
// slower.
constexpr std::size_t kBlockJobs = 64;
constexpr unsigned kPortBits = 16;
constexpr std::uint64_t kHasPort = 1ull << kPortBits;

// Numbers of 7 bits a byte, the lowest first, the top bit set on every byte
// but the last.
void PutNumber(std::string& bytes, std::uint64_t value) {
  // 300 becomes the bytes AC 02: its low 7 bits, 2C, with the top bit set, then the remaining 2.
  // Zero still takes one byte.
  for (; value >= 0x80; value >>= 7) bytes.push_back(static_cast<char>(value | 0x80));
  bytes.push_back(static_cast<char>(value));
}

std::uint64_t GetNumber(const std::string& bytes, std::size_t& at) {
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = static_cast<std::uint8_t>(bytes[at++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

// A difference of either sign as a small number: 0, -1, 1, -2, ...
std::uint64_t Signed(std::uint64_t difference) {
  // The signed shift gives all ones for a negative difference, else zero. For -1 the left side
  // ends in FE and the ones turn it into 1; 3 becomes 6.
  return (difference << 1) ^ (static_cast<std::uint64_t>(static_cast<std::int64_t>(difference) >> 63));
}
// The result wraps modulo 2^64, so adding it to the earlier value restores the later one exactly.
std::uint64_t Unsigned(std::uint64_t zigzag) { return (zigzag >> 1) ^ (0 - (zigzag & 1)); }

// A bijection of 64 bits that spreads every input bit over the output.
std::uint64_t Mix(std::uint64_t value) {
  // Odd multipliers and xors with a right shift can all be undone, so different inputs never give
  // the same output; an even multiplier would break that.
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// The 16 bytes of a hash that the format's reader has checked: 32 lower-case
// hexadecimal digits.
std::array<std::uint8_t, 16> HashBytes(std::string_view text) {
  std::array<std::uint8_t, 16> hash{};
  for (std::size_t i = 0; i < hash.size(); ++i) {
    std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, hash[i], 16);
  }
  return hash;
}

std::optional<std::uint64_t> Digits(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The fields of the usual time shape, each with its width in digits and in
// bits: year, month, day, hour, minute, second, milliseconds, and the zone's
// hours and minutes.
struct TTimeField {
  std::size_t At;
  std::size_t Digits;
  unsigned Bits;
};
// The bits bound a field only so far that it can be restored: a month may be 0 to 15. With the
// year highest and the zone lowest, neighbouring times differ by little: one millisecond is 4096,
// which Append writes in two bytes.
constexpr TTimeField kTimeFields[] = {{0, 4, 14}, {5, 2, 4},  {8, 2, 5},  {11, 2, 5}, {14, 2, 6},
                                      {17, 2, 6}, {20, 3, 10}, {24, 2, 5}, {27, 2, 6}};
constexpr std::string_view kTimeShape = "0000-00-00T00:00:00.000+00:00";

std::string FormatPacked(std::uint64_t packed) {
  std::string text(kTimeShape);
  text[23] = (packed & 1) ? '-' : '+';
  packed >>= 1;
  // PackTime put the last field lowest, just above the sign, so the fields are taken off in
  // reverse.
  for (auto field = std::rbegin(kTimeFields); field != std::rend(kTimeFields); ++field) {
    std::uint64_t value = packed & ((1ull << field->Bits) - 1);
    packed >>= field->Bits;
    for (std::size_t digit = field->Digits; digit-- > 0; value /= 10)
      text[field->At + digit] = static_cast<char>('0' + value % 10);
  }
  return text;
}

// The time as a number when it has the usual shape, each field's digits
// within its bits, so that it comes back from the number unchanged.
std::optional<std::uint64_t> PackTime(std::string_view text) {
  if (text.size() != kTimeShape.size() || (text[23] != '+' && text[23] != '-')) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i != 23 && (kTimeShape[i] == '0' ? text[i] < '0' || text[i] > '9' : text[i] != kTimeShape[i]))
      return std::nullopt;
  std::uint64_t packed = 0;
  for (const TTimeField& field : kTimeFields) {
    std::uint64_t value = 0;
    for (std::size_t i = field.At; i < field.At + field.Digits; ++i) value = value * 10 + static_cast<unsigned>(text[i] - '0');
    // A month of 16 would spill into the year's bits, so such a time is turned down and Time keeps
    // it as text.
    if (value >= (1ull << field.Bits)) return std::nullopt;
    packed = packed << field.Bits | value;
  }
  return packed << 1 | (text[23] == '-' ? 1 : 0);
}

}  // namespace

// A text that does not fit in the last chunk begins the next one.
std::uint64_t TJobTable::TChunks::Append(std::string_view bytes) {
  if (last_.size() + bytes.size() > kChunk) {
    full_.push_back(std::make_shared<const std::string>(std::move(last_)));
    last_.clear();
  }
  if (last_.empty()) last_.reserve(kChunk);
  // A full chunk counts as kChunk bytes even when its end stayed unused, so At finds the chunk by
  // division alone. The first text after two full chunks lies at 131072.
  const std::uint64_t at = full_.size() * std::uint64_t{kChunk} + last_.size();
  last_.append(bytes);
  size_ = at + bytes.size();
  return at;
}

std::string_view TJobTable::TChunks::At(std::uint64_t at, std::size_t length) const {
  const std::uint64_t chunk = at / kChunk;
  const std::string& bytes = chunk < full_.size() ? *full_[static_cast<std::size_t>(chunk)] : last_;
  return std::string_view(bytes).substr(static_cast<std::size_t>(at % kChunk), length);
}

void TJobTable::TChunks::CopyGrowthTo(TChunks& copy) const {
  copy.full_.insert(copy.full_.end(), full_.begin() + static_cast<std::ptrdiff_t>(copy.full_.size()), full_.end());
  copy.last_ = last_;
  copy.size_ = size_;
}

void THashedNumbers::TFree::operator()(std::uint64_t* slots) const { std::free(slots); }

void THashedNumbers::Reserve(std::size_t count) {
  // The size stays a power of two, as probes mask the hash with size - 1. For 500000 numbers it
  // doubles from 1024 to 1048576, since three quarters of 524288 slots are only 393216.
  std::size_t size = std::max<std::size_t>(1024, size_);
  while (count * 4 > size * 3) size *= 2;
  if (size > size_) Grow(size);
}

void THashedNumbers::Grow(std::size_t size) {
  // The zeroed memory makes each slot free. The old slots are kept until the new ones are filled,
  // so a failed allocation leaves the table as it was.
  std::unique_ptr<std::uint64_t[], TFree> grown(static_cast<std::uint64_t*>(std::calloc(size, sizeof(std::uint64_t))));
  if (!grown) throw std::bad_alloc();
  for (std::size_t old = 0; old < size_; ++old) {
    const std::uint64_t entry = slots_[old];
    if (entry == 0) continue;
    std::size_t slot = static_cast<std::size_t>(entry >> 32) & (size - 1);
    while (grown[slot] != 0) slot = (slot + 1) & (size - 1);
    grown[slot] = entry;
  }
  slots_ = std::move(grown);
  size_ = size;
}

TJobTable::TTexts::TTexts() = default;

// The seed makes the places of crafted texts unforeseeable, so that no
// index can make them collide on purpose.
std::uint32_t TJobTable::TTexts::Hash(std::string_view text) const {
  // The length goes in because the last word is padded with zeros: without it, texts differing
  // only in zero bytes at the end could hash alike.
  std::uint64_t hash = seed_ ^ text.size();
  for (; text.size() >= 8; text.remove_prefix(8)) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data(), 8);
    hash = Mix(hash ^ word);
  }
  std::uint64_t word = 0;
  if (!text.empty()) std::memcpy(&word, text.data(), text.size());
  return static_cast<std::uint32_t>(Mix(hash ^ word) >> 32);
}

std::string_view TJobTable::TTexts::Text(std::uint64_t number) const {
  std::uint64_t place = 0;
  // Entries of 8 bytes fill a chunk without a gap, so an entry's place is simply its number times
  // 8.
  std::memcpy(&place, places_.At(number * sizeof place, sizeof place).data(), sizeof place);
  return bytes_.At(place >> 8, static_cast<std::size_t>(place & 0xFF));
}

std::uint32_t TJobTable::TTexts::Number(std::string_view text) {
  // The hashes in numbers_ depend on the seed, so it may change only while no text is numbered.
  if (count_ == 0) seed_ = std::uint64_t{std::random_device()()} << 32 | std::random_device()();
  const auto number = static_cast<std::uint32_t>(count_);
  const auto found =
      numbers_.FindOrAdd(Hash(text), number, [&](std::uint32_t other) { return Text(other) == text; });
  if (found) return *found;
  // FindOrAdd has already entered the number, so its text and place must follow now. The low 8
  // bits take the length, hence the limit of 255: 9 bytes at place 100 are kept as 25609.
  const std::uint64_t place = bytes_.Append(text) << 8 | text.size();
  places_.Append(std::string_view(reinterpret_cast<const char*>(&place), sizeof place));
  ++count_;
  return number;
}

void TJobTable::TTexts::CopyGrowthTo(TTexts& copy) const {
  bytes_.CopyGrowthTo(copy.bytes_);
  places_.CopyGrowthTo(copy.places_);
  copy.count_ = count_;
}

// Full blocks are shared; the last may have grown since.
void TJobTable::CopyGrowthTo(TJobTable& copy) const {
  // An ignored table has dropped its jobs and the copy must too; otherwise the insert below could
  // begin past the end of blocks_.
  if (!ignored_.empty() || count_ < copy.count_) copy = TJobTable();
  copy.blocks_.insert(copy.blocks_.end(), blocks_.begin() + static_cast<std::ptrdiff_t>(copy.blocks_.size()),
                      blocks_.end());
  copy.lastBlock_ = lastBlock_;
  hosts_.CopyGrowthTo(copy.hosts_);
  endings_.CopyGrowthTo(copy.endings_);
  copy.oddTimes_.append(oddTimes_, copy.oddTimes_.size());
  copy.count_ = count_;
  copy.last_ = last_;
  copy.skipped_ = skipped_;
  copy.ignored_ = ignored_;
}

// Each block begins afresh, so that a job is unpacked from its block alone.
void TJobTable::Append(const TPacked& job) {
  // A full block moves to blocks_ only when the next job comes. With exactly 64 jobs they still
  // lie in lastBlock_, where Job looks for any block not in blocks_.
  if (count_ % kBlockJobs == 0) {
    if (count_ > 0) blocks_.push_back(std::make_shared<const std::string>(lastBlock_));
    lastBlock_.clear();
    last_ = TPacked();
  }
  std::string& bytes = lastBlock_;
  PutNumber(bytes, job.Start - last_.End);
  PutNumber(bytes, job.End - job.Start);
  PutNumber(bytes, job.Received);
  // A time may be earlier than the one before it, and packed and odd times may alternate, so these
  // differences need a sign.
  PutNumber(bytes, Signed(job.Started - last_.Started));
  PutNumber(bytes, Signed(job.Ended - job.Started));
  PutNumber(bytes, job.Peer);
  PutNumber(bytes, job.Ending);
  // Kept as the distance back, 0 for none: job 10 as a duplicate of job 3 writes 7. count_ must
  // rise only after this, as it still counts the jobs before.
  PutNumber(bytes, job.DuplicateOf == 0 ? 0 : count_ + 1 - job.DuplicateOf);
  PutNumber(bytes, (job.LineAt - last_.LineAt) << 1 | job.KeepsLineEnds);
  last_ = job;
  ++count_;
}

std::string TJobTable::TimeText(std::uint64_t packed) const {
  if (!(packed & kOddTime)) return FormatPacked(packed);
  return oddTimes_.substr(static_cast<std::size_t>((packed & ~kOddTime) >> 8), packed & 0xFF);
}

std::string TJobTable::PeerText(std::uint64_t peer) const {
  // Host number 2 with port 1025 is kept as 328705: the host from bit 17 up, bit 16 set because a
  // port follows, and the port in the low 16 bits.
  std::string text(hosts_.Text(peer >> (kPortBits + 1)));
  if (peer & kHasPort) text.append(":").append(std::to_string(peer & (kHasPort - 1)));
  return text;
}

TJob TJobTable::Job(std::size_t index) const {
  const std::size_t block = index / kBlockJobs;
  const std::string& bytes = block < blocks_.size() ? *blocks_[block] : lastBlock_;
  std::size_t at = 0;
  TPacked job;
  // Index 130 lies in block 2, so jobs 129 to 131 are decoded to reach it. job carries over
  // between rounds, as Start, Started and LineAt build on the job before; it begins as zeros, like
  // last_ in a new block.
  for (std::size_t number = index - index % kBlockJobs + 1; number <= index + 1; ++number) {
    const std::uint64_t start = job.End + GetNumber(bytes, at);
    job.Start = start;
    job.End = start + GetNumber(bytes, at);
    job.Received = GetNumber(bytes, at);
    job.Started += Unsigned(GetNumber(bytes, at));
    job.Ended = job.Started + Unsigned(GetNumber(bytes, at));
    job.Peer = GetNumber(bytes, at);
    job.Ending = GetNumber(bytes, at);
    const std::uint64_t back = GetNumber(bytes, at);
    job.DuplicateOf = back == 0 ? 0 : number - back;
    const std::uint64_t line = GetNumber(bytes, at);
    job.LineAt += line >> 1;
    job.KeepsLineEnds = line & 1;
  }
  // Hash stays empty: the table does not keep it, and the reader uses it only to find duplicates.
  return TJob{job.Start,
              job.End,
              job.Received,
              TimeText(job.Started),
              TimeText(job.Ended),
              PeerText(job.Peer),
              std::string(endings_.Text(job.Ending)),
              {},
              static_cast<std::size_t>(job.DuplicateOf),
              job.LineAt,
              job.KeepsLineEnds != 0};
}

TJobTableReader::TFirstJobs::TFirstJobs() : seed_(std::random_device()()) {
  seed_ = seed_ << 32 | std::random_device()();
}

// The seed makes the places of crafted hashes unforeseeable, so that no
// index can make them collide on purpose.
std::uint32_t TJobTableReader::TFirstJobs::Mixed(const THash& hash) const {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::memcpy(&low, hash.data(), 8);
  std::memcpy(&high, hash.data() + 8, 8);
  return static_cast<std::uint32_t>(Mix(Mix(low ^ seed_) ^ high) >> 32);
}

std::uint32_t TJobTableReader::TFirstJobs::FirstOf(const THash& hash, std::uint32_t job) {
  // Different hashes can share the 32 bits a slot compares, so all 16 bytes are compared here.
  // count_ is the index the new entry gets below, before another lookup can ask for it.
  const auto found = places_.FindOrAdd(Mixed(hash), count_, [&](std::uint32_t index) {
    return std::memcmp(At(index).Hash.data(), hash.data(), hash.size()) == 0;
  });
  if (found) return At(*found).Job;
  if (count_ % kBlock == 0) blocks_.push_back(std::make_unique<TFirst[]>(kBlock));
  blocks_.back()[count_++ % kBlock] = {hash, job};
  return 0;
}

TJobTableReader::TJobTableReader(std::uint64_t printoutSize, bool findDuplicates)
    : rules_(printoutSize), findDuplicates_(findDuplicates) {
  // Stands until a first line has been judged, so an index without any lines is ignored too.
  table_.ignored_ = "it has no header";
}

std::uint64_t TJobTableReader::Time(std::string_view text) {
  if (const auto packed = PackTime(text)) return *packed;
  const std::uint64_t at = table_.oddTimes_.size();
  table_.oddTimes_.append(text);
  // The rules admit times of at most 40 bytes, so the length fits in the low 8 bits below the
  // place.
  return kOddTime | at << 8 | text.size();
}

// "host:port" keeps its host once and the port in the job; a port that
// would not come back the same stays in the host's text.
std::uint64_t TJobTableReader::Peer(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    const auto port = Digits(text.substr(colon + 1));
    // With a port of "0080" or "70000" the whole text becomes the host, so that PeerText gives it
    // back unchanged.
    if (port && *port < kHasPort && std::to_string(*port) == text.substr(colon + 1))
      return std::uint64_t{table_.hosts_.Number(text.substr(0, colon))} << (kPortBits + 1) | kHasPort | *port;
  }
  return std::uint64_t{table_.hosts_.Number(text)} << (kPortBits + 1);
}

// An index that cannot be trusted whole shows no jobs.
void TJobTableReader::Ignore(std::string why) {
  // The rules have noted the misfit themselves and pass over all later lines, so the emptied table
  // stays empty.
  table_ = TJobTable();
  table_.ignored_ = std::move(why);
  firstJobs_ = TFirstJobs();
}

// Record lines are read as lines and passed over, not counted as overlong.
static_assert(kRecordLineLength + 1 <= TJobLineRules::kLongestLine);

TJobLineVerdict TJobLineRules::Judge(std::string_view line, std::uint64_t length) {
  TJobLineVerdict verdict;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!headerSeen_) {
    headerSeen_ = true;
    verdict.Kind = TJobLineKind::Header;
    verdict.Why = JobIndexHeaderProblem(length > kLongestLine ? std::string_view() : line).value_or(std::string());
    ignored_ = !verdict.Why.empty();
    return verdict;
  }
  if (ignored_ || (length <= kLongestLine && IsRecordLine(line))) return verdict;
  const auto job = length > kLongestLine ? std::nullopt : ParseJobLineView(line);
  if (!job || job->Started.size() > kLongestTime || job->Ended.size() > kLongestTime ||
      job->Peer.size() > kLongestPeer || job->Ending.size() > kLongestEnding) {
    verdict.Kind = TJobLineKind::Skipped;
    return verdict;
  }
  // Ranges may touch or be empty but not overlap: after a job ending at 500, one from 500 to 500
  // fits and one from 400 to 600 does not. Append relies on this, as it writes the gap and the
  // length without a sign.
  if (job->Start > job->End || job->End > printoutSize_ || job->Start < previousEnd_) {
    ignored_ = true;
    verdict.Kind = TJobLineKind::Misfit;
    verdict.Why = "job " + std::to_string(count_ + 1) + " does not fit the printout";
    return verdict;
  }
  previousEnd_ = job->End;
  ++count_;
  verdict.Kind = TJobLineKind::Job;
  verdict.Job = *job;
  return verdict;
}

void TJobTableReader::Line(std::string_view line, std::uint64_t at, std::uint64_t length) {
  TJobLineVerdict verdict = rules_.Judge(line, length);
  switch (verdict.Kind) {
    case TJobLineKind::Header: table_.ignored_ = std::move(verdict.Why); return;
    case TJobLineKind::Passed: return;
    case TJobLineKind::Skipped: ++table_.skipped_; return;
    case TJobLineKind::Misfit: Ignore(std::move(verdict.Why)); return;
    case TJobLineKind::Job: break;
  }
  static_assert(kLongestPeer <= TJobTable::TTexts::kLongest && kLongestEnding <= TJobTable::TTexts::kLongest);
  const TJobLineView& job = verdict.Job;
  TJobTable::TPacked packed{job.Start,       job.End,          job.Received, Time(job.Started),
                            Time(job.Ended), Peer(job.Peer), table_.endings_.Number(job.Ending)};
  packed.LineAt = at;
  packed.KeepsLineEnds = job.LineEnds ? 1 : 0;
  // The first job with a hash is the one the later ones duplicate.
  if (findDuplicates_ && job.Received > 0)
    packed.DuplicateOf = firstJobs_.FirstOf(HashBytes(job.Hash), static_cast<std::uint32_t>(table_.Count() + 1));
  // The job now takes the number Count() + 1 that FirstOf was given. Empty jobs were not looked
  // up, so they are not marked as duplicates of each other.
  table_.Append(packed);
}

void TJobTableReader::Add(std::string_view bytes) {
  lines_.Add(bytes, [this](std::string_view line, std::uint64_t at, std::uint64_t length) { Line(line, at, length); });
}

// The table is moved out, so this is the last call on a reader.
TJobTable TJobTableReader::Finish() {
  lines_.Finish([this](std::string_view line, std::uint64_t at, std::uint64_t length) { Line(line, at, length); });
  return std::move(table_);
}

// Job lines as the service writes them are some hundred bytes long; the
// room is capped, as on some systems it is taken from memory at once.
void TJobTableReader::Expect(std::uint64_t indexSize) {
  constexpr std::uint64_t kTypicalLine = 100;
  constexpr std::uint64_t kMostJobs = 1 << 22;
  // Only an estimate: 50000000 bytes make room for 500000 jobs, and the tables still grow if more
  // come.
  const auto jobs = static_cast<std::size_t>(std::min(indexSize / kTypicalLine, kMostJobs));
  table_.hosts_.Reserve(jobs);
  if (findDuplicates_) firstJobs_.Reserve(jobs);
}

TJobTable ReadJobTable(std::string_view text, std::uint64_t printoutSize) {
  TJobTableReader reader(printoutSize);
  reader.Add(text);
  return reader.Finish();
}

TJobIndexReading::TJobIndexReading(std::shared_ptr<const platform::SharedReadFile> index, std::uint64_t size,
                                   std::uint64_t printoutSize)
    : TJobIndexReading(std::move(index), size, std::make_unique<TJobTableReader>(printoutSize), 0) {}

TJobIndexReading::TJobIndexReading(std::shared_ptr<const platform::SharedReadFile> index, std::uint64_t size,
                                   std::unique_ptr<TJobTableReader> jobs, std::uint64_t from)
    : index_(std::move(index)), size_(size), jobs_(std::move(jobs)), read_(from) {
  // No lock is needed before the thread starts. from must be where the bytes already given to the
  // reader end, since its splitter counts the lines' places from those.
  jobs_->Table().CopyGrowthTo(published_);
  thread_ = std::thread([this, from] { Run(from); });
}

TJobIndexReading::~TJobIndexReading() {
  stop_ = true;
  thread_.join();
}

void TJobIndexReading::CopyReadTo(TJobTable& shown) const {
  const std::lock_guard lock(publishing_);
  published_.CopyGrowthTo(shown);
}

std::unique_ptr<TJobTableReader> TJobIndexReading::Take() {
  // Only to be called once Done() is true: the worker sets done_ as its last step and touches
  // neither failure_ nor jobs_ afterwards.
  if (failure_) std::rethrow_exception(failure_);
  return std::move(jobs_);
}

// Each megabyte is added in pieces, each published for the owner to copy:
// the owner never waits for the parsing, only for a piece's copy, and the
// worker never waits for the owner's copy.
void TJobIndexReading::Run(std::uint64_t from) {
  constexpr std::size_t kPiece = 64 << 10;
  try {
    jobs_->Expect(size_);
    // The inner min keeps the subtraction from wrapping when from lies past size_; the loop is
    // then not entered.
    std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(1 << 20, size_ - std::min(from, size_))), '\0');
    std::uint64_t read = from;
    while (read < size_ && !stop_) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size_ - read));
      const std::size_t got = index_->ReadAt(read, buffer.data(), want);
      for (std::size_t at = 0; at < got && !stop_; at += kPiece) {
        jobs_->Add(std::string_view(buffer.data() + at, std::min(kPiece, got - at)));
        // A piece missed while the owner holds the lock comes along with the next copy made.
        std::unique_lock lock(publishing_, std::try_to_lock);
        if (lock) jobs_->Table().CopyGrowthTo(published_);
      }
      read += got;
      read_ = read;
      if (got < want) break;
    }
  } catch (...) {
    failure_ = std::current_exception();
  }
  {
    // This copy waits for the lock, as no later one could make up for it. It is made after a
    // failure too, so the jobs read until then can be shown. An unended last line stays in the
    // reader, where later bytes can complete it.
    const std::lock_guard lock(publishing_);
    jobs_->Table().CopyGrowthTo(published_);
  }
  done_ = true;
}

}  // namespace orvel
