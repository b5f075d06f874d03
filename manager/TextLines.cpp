#include "manager/TextLines.h"

#include <algorithm>

namespace orvel {
namespace {

constexpr std::size_t kSpansKept = 256;

bool IsBreak(char c) { return c == '\r' || c == '\n' || c == '\f'; }

}  // namespace

std::string_view TLineBytes::Read(std::size_t offset, std::size_t length) const {
  if (offset >= Size()) return {};
  return source_.Read(span_.Start + offset, std::min(length, Size() - offset));
}

std::size_t TLineBytes::ZerosFrom(std::size_t offset) const {
  if (offset >= Size()) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(source_.ZerosFrom(span_.Start + offset), Size() - offset));
}

TTextLines::TTextLines() { ShowBytes(std::make_shared<const std::string>()); }

void TTextLines::ShowBytes(std::shared_ptr<const std::string> bytes) {
  file_.reset();
  bytes_ = std::move(bytes);
  source_ = std::make_unique<TMemoryBytes>(bytes_);
  Forget();
}

void TTextLines::Assign(std::string bytes) {
  ShowBytes(std::make_shared<const std::string>(std::move(bytes)));
  index_.Clear();
  index_.Add(*bytes_);
}

// The bytes are copied: a worker may still read the ones shown before.
void TTextLines::AppendLine(std::string_view text) {
  if (file_) Assign(std::string());
  std::string added;
  // A last line without its break gets one, so that text starts a new line.
  if (!bytes_->empty() && !IsBreak(bytes_->back())) added += "\r\n";
  added.append(text);
  added += "\r\n";
  ShowBytes(std::make_shared<const std::string>(*bytes_ + added));
  index_.Add(added);
}

void TTextLines::Clear() { Assign(std::string()); }

void TTextLines::AssignFile(std::shared_ptr<const platform::SharedReadFile> file) {
  bytes_ = std::make_shared<const std::string>();
  file_ = std::move(file);
  source_ = std::make_unique<TFileBytes>(file_);
  index_.Clear();
  indexed_ = TFileVersion();
  Forget();
}

// The last block read may have been short, and the last line may go on in
// the new bytes.
void TTextLines::Grown(std::uint64_t from) {
  source_->ForgetFrom(from);
  Forget();
}

void TTextLines::IndexTo(std::uint64_t end) {
  if (!file_ || end <= index_.End()) return;
  Grown(index_.End());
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
    Grown(before);
    KeepEnd();
  }
  return done;
}

void TTextLines::KeepEnd() { indexed_.Note(*file_, index_.End()); }

void TTextLines::Forget() { spans_.clear(); }

// The spans found last are kept: a line is found by a scan from its mark,
// and a repaint asks for each line on screen several times.
TLineSpan TTextLines::Span(std::size_t index) const {
  const auto found =
      std::find_if(spans_.begin(), spans_.end(), [index](const TFoundSpan& span) { return span.Index == index; });
  if (found != spans_.end()) return found->Span;
  if (spans_.size() >= kSpansKept) spans_.erase(spans_.begin());
  spans_.push_back({index, index_.Line(*source_, index)});
  return spans_.back().Span;
}

std::size_t TTextLines::LineStart(std::size_t index) const { return static_cast<std::size_t>(Span(index).Start); }

std::size_t TTextLines::LineOf(std::size_t offset) const {
  if (index_.LineCount() == 0) return 0;
  return static_cast<std::size_t>(index_.LineOf(*source_, offset));
}

bool TTextLines::PageBreakAfter(std::size_t index) const { return Span(index).PageBreak; }

std::string TTextLines::Read(std::uint64_t offset, std::size_t length) const {
  if (offset >= index_.End()) return {};
  length = static_cast<std::size_t>(std::min<std::uint64_t>(length, index_.End() - offset));
  return std::string(source_->Read(offset, length));
}

}  // namespace orvel
