#include "manager/FileLines.h"

#include <algorithm>

namespace orvel {

std::string_view TFileBytes::Block(std::uint64_t index) const {
  // A scan reads one block many times over before the next.
  if (!kept_.empty() && kept_.back().Index == index) return kept_.back().Bytes;
  const auto found = std::find_if(kept_.begin(), kept_.end(), [index](const TKept& kept) { return kept.Index == index; });
  if (found != kept_.end()) {
    std::rotate(found, found + 1, kept_.end());
    return kept_.back().Bytes;
  }
  TKept block{index, std::string(kBlockSize, '\0')};
  block.Bytes.resize(file_->ReadAt(index * kBlockSize, block.Bytes.data(), kBlockSize));
  if (kept_.size() == kKeptBlocks) kept_.erase(kept_.begin());
  kept_.push_back(std::move(block));
  return kept_.back().Bytes;
}

void TFileBytes::ForgetFrom(std::uint64_t offset) {
  std::erase_if(kept_, [offset](const TKept& kept) { return (kept.Index + 1) * kBlockSize > offset; });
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
  if (size == size_ && file.LastWriteTime() != writeTime_) return false;
  std::string now(endBytes_.size(), '\0');
  return file.ReadAt(size_ - endBytes_.size(), now.data(), now.size()) == now.size() && now == endBytes_;
}

bool TFileVersion::Changed(const platform::SharedReadFile& file) const {
  return file.Size() != size_ || file.Identity() != identity_ || file.LastWriteTime() != writeTime_;
}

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
    Publish(builder);
  } catch (...) {
    std::lock_guard lock(mutex_);
    failure_ = std::current_exception();
  }
  std::lock_guard lock(mutex_);
  done_ = true;
}

}  // namespace orvel
