/*
 * Serves a file's bytes as views into kept reads, tells a pure append from any other change, and
 * builds a line index on a worker thread. Each block read goes through ReadKept, which reuses the
 * overlap with the latest one, and the least recently used are dropped once too many bytes are
 * held. The indexer's worker alone advances the builder; marks, state, failure and the done flag
 * pass to the owner under one mutex.
 */
#include "manager/FileLines.h"

#include <algorithm>
#include <cstring>

namespace orvel {

// Needs offset at or after Offset, which Holds has checked. Where the file ended early, the view
// is shorter than asked, or empty.
std::string_view TFileBytes::TKept::View(std::uint64_t offset, std::size_t length) const {
  const std::size_t from = static_cast<std::size_t>(offset - Offset);
  return from < Bytes.size() ? std::string_view(Bytes).substr(from, length) : std::string_view();
}

// A read that goes on from the one before it (a scan) takes the bytes they
// share from it and reads only the rest.
TFileBytes::TKept TFileBytes::ReadKept(std::uint64_t from, std::size_t length) const {
  TKept read{from, length, std::string(length, '\0')};
  std::size_t have = 0;
  if (!kept_.empty()) {
    const TKept& last = kept_.back();
    // Only a full read is reused, since a short one ended with the file. With 50 bytes kept from
    // 100 and 60 wanted from 120, have is 30: those are copied from position 20 and the other 30
    // are read at 150.
    if (last.Bytes.size() == last.Asked && last.Offset <= from && last.Offset + last.Asked > from) {
      have = static_cast<std::size_t>(std::min<std::uint64_t>(last.Offset + last.Asked - from, length));
      std::memcpy(read.Bytes.data(), last.Bytes.data() + (from - last.Offset), have);
    }
  }
  read.Bytes.resize(have + file_->ReadAt(from + have, read.Bytes.data() + have, length - have));
  return read;
}

// The view points into kept memory, so a later Read or ForgetFrom may end its life.
std::string_view TFileBytes::Read(std::uint64_t offset, std::size_t length) const {
  if (length == 0) return {};
  // A scan reads within one range many times over before the next.
  for (auto kept = kept_.rbegin(); kept != kept_.rend(); ++kept) {
    if (!kept->Holds(offset, length)) continue;
    // Moves the hit to the end and keeps the others' order: A B C with a hit on B becomes A C B.
    if (kept != kept_.rbegin()) std::rotate(std::prev(kept.base()), kept.base(), kept_.end());
    return kept_.back().View(offset, length);
  }
  if (long_.Holds(offset, length)) return long_.View(offset, length);
  if (length > kLongRead) {
    // Frees the old long read first, so two are never held together and a failed read leaves
    // nothing stale.
    long_ = TKept();
    long_ = ReadKept(offset, length);
    return long_.View(offset, length);
  }
  // Rounds outwards to whole blocks. Were a block 100 bytes, 100 bytes from 250 would become 200
  // to 400.
  const std::uint64_t from = offset - offset % kBlockSize;
  const std::uint64_t to = (offset + length + kBlockSize - 1) / kBlockSize * kBlockSize;
  TKept read = ReadKept(from, static_cast<std::size_t>(to - from));
  keptBytes_ += read.Asked;
  kept_.push_back(std::move(read));
  // The newest read stays even when it alone is over the limit, because the view returned points
  // into it.
  while (keptBytes_ > kKeptBytes && kept_.size() > 1) {
    keptBytes_ -= kept_.front().Asked;
    kept_.erase(kept_.begin());
  }
  return kept_.back().View(offset, length);
}

std::uint64_t TFileBytes::ZerosFrom(std::uint64_t offset) const {
  const std::uint64_t data = file_->DataFrom(offset);
  return data > offset ? data - offset : 0;
}

void TFileBytes::ForgetFrom(std::uint64_t offset) {
  std::erase_if(kept_, [this, offset](const TKept& kept) {
    // Tests what was asked, not what came: a read asked up to 400 that ended at 350 must go when
    // the file grows from 350.
    const bool reaches = kept.Offset + kept.Asked > offset;
    if (reaches) keptBytes_ -= kept.Asked;
    return reaches;
  });
  if (long_.Offset + long_.Asked > offset) long_ = TKept();
}

void TFileVersion::Note(const platform::SharedReadFile& file, std::uint64_t size) {
  identity_ = file.Identity();
  size_ = size;
  const std::uint64_t from = size - std::min<std::uint64_t>(size, kEndBytesKept);
  endBytes_.resize(static_cast<std::size_t>(size - from));
  endBytes_.resize(file.ReadAt(from, endBytes_.data(), endBytes_.size()));
  writeTime_ = file.LastWriteTime();
}

bool TFileVersion::AppendedOnly(const platform::SharedReadFile& file) const {
  const std::uint64_t size = file.Size();
  if (identity_ == 0 || file.Identity() != identity_ || size < size_) return false;
  // Same size but another write time means it was rewritten in place.
  if (size == size_ && file.LastWriteTime() != writeTime_) return false;
  std::string now(endBytes_.size(), '\0');
  return file.ReadAt(size_ - endBytes_.size(), now.data(), now.size()) == now.size() && now == endBytes_;
}

bool TFileVersion::Changed(const platform::SharedReadFile& file) const {
  return file.Size() != size_ || file.Identity() != identity_ || file.LastWriteTime() != writeTime_;
}

// thread_ is the last member, so everything Run uses is initialized before the thread starts.
TLineIndexer::TLineIndexer(std::shared_ptr<const platform::SharedReadFile> file, const TScanState& from,
                           std::uint64_t end)
    : file_(std::move(file)), end_(end), state_(from), thread_([this] { Run(); }) {}

TLineIndexer::~TLineIndexer() {
  stop_ = true;
  thread_.join();
}

bool TLineIndexer::TakeInto(TLineIndex& index) {
  std::lock_guard lock(mutex_);
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  // Marks and state move together, and the exchange hands each mark over once.
  if (state_.Offset > index.End()) index.Extend(std::exchange(marks_, {}), state_);
  return done_;
}

void TLineIndexer::Publish(TLineIndexBuilder& builder) {
  std::lock_guard lock(mutex_);
  std::vector<TLineMark> found = builder.TakeMarks();
  marks_.insert(marks_.end(), found.begin(), found.end());
  state_ = builder.State();
}

// Reads a megabyte at a time and hands each one's lines over at once, so
// that the scroll bar grows while the rest is read.
void TLineIndexer::Run() {
  constexpr std::size_t kChunk = 1 << 20;
  std::string buffer(kChunk, '\0');
  TLineIndexBuilder builder(state_);
  try {
    while (!stop_ && builder.State().Offset < end_) {
      // Skips a stretch without data unread, clamped because the next data may lie past end_.
      const std::uint64_t data = std::min(file_->DataFrom(builder.State().Offset), end_);
      builder.AddZeros(data - builder.State().Offset);
      const std::uint64_t offset = builder.State().Offset;
      if (offset == end_) break;
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end_ - offset));
      const std::size_t got = file_->ReadAt(offset, buffer.data(), want);
      builder.Add(std::string_view(buffer.data(), got));
      Publish(builder);
      // A file emptied under the reader ends the work; the owner sees the
      // smaller size and starts over.
      if (got < want) break;
    }
    // Also publishes zeros added just before the break above, which no earlier Publish has seen.
    Publish(builder);
  } catch (...) {
    std::lock_guard lock(mutex_);
    failure_ = std::current_exception();
  }
  // Set after a failure or a short read too, so an owner that polls TakeInto comes to an end.
  std::lock_guard lock(mutex_);
  done_ = true;
}

}  // namespace orvel
