#include "manager/TextLines.h"

#include <algorithm>

namespace orvel {
namespace {

constexpr std::size_t kSpansKept = 256;
// Longer reads go to the file at once, past the kept blocks.
constexpr std::size_t kReadThroughBlocks = 1 << 20;

bool IsBreak(char c) { return c == '\r' || c == '\n' || c == '\f'; }

}  // namespace

TTextLines::TTextLines() = default;

void TTextLines::Assign(std::string bytes) {
  file_.reset();
  fileBytes_.reset();
  bytes_ = std::move(bytes);
  memoryBytes_ = TMemoryBytes(bytes_);
  index_.Clear();
  index_.Add(bytes_);
  Forget();
}

void TTextLines::AppendLine(std::string_view text) {
  if (file_) Assign(std::string());
  std::string added;
  // A last line without its break gets one, so that text starts a new line.
  if (!bytes_.empty() && !IsBreak(bytes_.back())) added += "\r\n";
  added.append(text);
  added += "\r\n";
  bytes_ += added;
  memoryBytes_ = TMemoryBytes(bytes_);
  index_.Add(added);
  Forget();
}

void TTextLines::Clear() { Assign(std::string()); }

void TTextLines::AssignFile(std::shared_ptr<const platform::SharedReadFile> file) {
  bytes_.clear();
  bytes_.shrink_to_fit();
  memoryBytes_ = TMemoryBytes(std::string_view());
  file_ = std::move(file);
  fileBytes_.emplace(file_);
  index_.Clear();
  indexed_ = TFileVersion();
  Forget();
}

// The last block read may have been short, and the last line may go on in
// the new bytes.
void TTextLines::Grown() {
  if (fileBytes_) fileBytes_->ForgetFrom(index_.End());
  Forget();
}

void TTextLines::IndexTo(std::uint64_t end) {
  if (!file_ || end <= index_.End()) return;
  Grown();
  constexpr std::size_t kChunk = 1 << 20;
  std::string buffer;
  while (index_.End() < end) {
    const std::uint64_t offset = index_.End();
    const std::uint64_t data = std::min(file_->DataFrom(offset), end);
    if (data > offset) {
      TLineIndexBuilder builder(index_.State());
      builder.AddZeros(data - offset);
      index_.Extend(builder.TakeMarks(), builder.State());
      continue;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - offset));
    buffer.resize(want);
    const std::size_t got = file_->ReadAt(offset, buffer.data(), want);
    index_.Add(std::string_view(buffer.data(), got));
    if (got < want) break;
  }
  KeepEnd();
}

bool TTextLines::TakeFrom(TLineIndexer& indexer) {
  const std::uint64_t before = index_.End();
  const bool done = indexer.TakeInto(index_);
  if (index_.End() != before) {
    if (fileBytes_) fileBytes_->ForgetFrom(before);
    Forget();
    KeepEnd();
  }
  return done;
}

void TTextLines::KeepEnd() { indexed_.Note(*file_, index_.End()); }

void TTextLines::Forget() {
  spans_.clear();
  longRead_.Bytes.clear();
  longRead_.Bytes.shrink_to_fit();
}

const IByteSource& TTextLines::Source() const {
  if (fileBytes_) return *fileBytes_;
  return memoryBytes_;
}

// The spans found last are kept: a line is found by a scan from its mark,
// and a repaint asks for each line on screen several times.
TLineSpan TTextLines::Span(std::size_t index) const {
  const auto found =
      std::find_if(spans_.begin(), spans_.end(), [index](const TFoundSpan& span) { return span.Index == index; });
  if (found != spans_.end()) return found->Span;
  if (spans_.size() >= kSpansKept) spans_.erase(spans_.begin());
  spans_.push_back({index, index_.Line(Source(), index)});
  return spans_.back().Span;
}

std::size_t TTextLines::LineStart(std::size_t index) const { return static_cast<std::size_t>(Span(index).Start); }

std::size_t TTextLines::LineOf(std::size_t offset) const {
  if (index_.LineCount() == 0) return 0;
  return static_cast<std::size_t>(index_.LineOf(Source(), offset));
}

bool TTextLines::PageBreakAfter(std::size_t index) const { return Span(index).PageBreak; }

std::string TTextLines::Read(std::uint64_t offset, std::size_t length) const {
  if (offset >= index_.End()) return {};
  length = static_cast<std::size_t>(std::min<std::uint64_t>(length, index_.End() - offset));
  if (!file_) return bytes_.substr(static_cast<std::size_t>(offset), length);
  std::string bytes;
  if (length > kReadThroughBlocks) {
    bytes.resize(length);
    bytes.resize(file_->ReadAt(offset, bytes.data(), length));
    return bytes;
  }
  // Short reads go through the kept blocks: the lines on screen share them.
  while (bytes.size() < length) {
    const std::uint64_t at = offset + bytes.size();
    const std::string_view block = fileBytes_->Block(at / IByteSource::kBlockSize);
    const std::size_t within = static_cast<std::size_t>(at % IByteSource::kBlockSize);
    if (within >= block.size()) break;
    bytes.append(block.substr(within, length - bytes.size()));
  }
  return bytes;
}

std::string_view TTextLines::TLineBytes::Read(std::size_t offset, std::size_t length) const {
  if (offset >= Size()) return {};
  length = std::min(length, Size() - offset);
  const std::uint64_t at = span_.Start + offset;
  if (!lines_.FromFile()) return lines_.Bytes().substr(static_cast<std::size_t>(at), length);
  if (length <= kReadThroughBlocks) {
    read_ = lines_.Read(at, length);
    return read_;
  }
  return lines_.LongRead(at, length);
}

// A scan of a line that reads far (a long escape sequence) reads the same
// again at each repaint: the last such read is kept.
std::string_view TTextLines::LongRead(std::uint64_t offset, std::size_t length) const {
  TLongRead& kept = longRead_;
  if (offset < kept.Offset || offset + length > kept.Offset + kept.Bytes.size()) {
    kept.Offset = offset;
    kept.Bytes = Read(offset, length);
  }
  return std::string_view(kept.Bytes).substr(static_cast<std::size_t>(offset - kept.Offset), length);
}

std::size_t TTextLines::TLineBytes::ZerosFrom(std::size_t offset) const {
  if (!lines_.FromFile() || offset >= Size()) return 0;
  const std::uint64_t at = span_.Start + offset;
  const std::uint64_t data = std::min(lines_.File()->DataFrom(at), span_.Start + span_.Length);
  return static_cast<std::size_t>(data > at ? data - at : 0);
}

std::string_view TSourceLineBytes::Read(std::size_t offset, std::size_t length) const {
  if (offset >= Size()) return {};
  length = std::min(length, Size() - offset);
  const std::uint64_t at = span_.Start + offset;
  const std::uint64_t index = at / IByteSource::kBlockSize;
  const std::size_t within = static_cast<std::size_t>(at - index * IByteSource::kBlockSize);
  const std::string_view block = source_.Block(index);
  if (within + length <= block.size()) return block.substr(within, length);
  read_.clear();
  for (std::uint64_t next = at; read_.size() < length;) {
    const std::uint64_t blockIndex = next / IByteSource::kBlockSize;
    const std::string_view bytes = source_.Block(blockIndex);
    const std::size_t from = static_cast<std::size_t>(next - blockIndex * IByteSource::kBlockSize);
    if (from >= bytes.size()) break;
    const std::string_view part = bytes.substr(from, length - read_.size());
    read_.append(part);
    next += part.size();
  }
  return read_;
}

std::size_t TSourceLineBytes::ZerosFrom(std::size_t offset) const {
  if (!file_ || offset >= Size()) return 0;
  const std::uint64_t at = span_.Start + offset;
  const std::uint64_t data = std::min(file_->DataFrom(at), span_.Start + span_.Length);
  return static_cast<std::size_t>(data > at ? data - at : 0);
}

}  // namespace orvel
