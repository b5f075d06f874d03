#include "manager/TextLines.h"

#include <algorithm>
#include <cstring>

namespace orvel {
namespace {

bool IsBreak(char c) { return c == '\r' || c == '\n' || c == '\f'; }

}  // namespace

void TTextLines::Assign(std::string bytes) {
  bytes_ = std::move(bytes);
  starts_.clear();
  pageBreaks_.clear();
  longest_ = 0;
  IndexFrom(0);
}

void TTextLines::AppendLine(std::string_view text) {
  // A last line without its break gets one, so that text starts a new line.
  if (!bytes_.empty() && !IsBreak(bytes_.back())) bytes_ += "\r\n";
  const std::size_t offset = bytes_.size();
  bytes_.append(text);
  bytes_ += "\r\n";
  IndexFrom(offset);
}

void TTextLines::Clear() { Assign(std::string()); }

// Indexes the lines that begin at offset or after it. The next CR, LF and
// form feed are each searched for with memchr and kept until passed, so
// every byte is scanned once for each.
void TTextLines::IndexFrom(std::size_t offset) {
  const char* const data = bytes_.data();
  const std::size_t size = bytes_.size();
  const auto find = [data, size](char c, std::size_t from) {
    const void* found = std::memchr(data + from, c, size - from);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : size;
  };
  std::size_t nextCr = find('\r', offset);
  std::size_t nextLf = find('\n', offset);
  std::size_t nextFf = find('\f', offset);
  std::size_t pos = offset;
  while (pos < size) {
    starts_.push_back(pos);
    if (nextCr < pos) nextCr = find('\r', pos);
    if (nextLf < pos) nextLf = find('\n', pos);
    if (nextFf < pos) nextFf = find('\f', pos);
    std::size_t end = std::min({nextCr, nextLf, nextFf});
    longest_ = std::max(longest_, end - pos);
    if (end == size) break;
    if (end == nextFf) {
      pageBreaks_.push_back(starts_.size() - 1);
      if (++end == size) break;
      if (data[end] != '\r' && data[end] != '\n') {
        pos = end;
        continue;
      }
    }
    pos = end + (end == nextCr && end + 1 == nextLf ? 2 : 1);
  }
}

std::string_view TTextLines::Line(std::size_t index) const {
  const std::size_t start = starts_[index];
  std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : bytes_.size();
  // Any CR, LF or form feed ends a line, so the bytes before the next start
  // are the break.
  if (end > start && bytes_[end - 1] == '\n') --end;
  if (end > start && bytes_[end - 1] == '\r') --end;
  if (end > start && bytes_[end - 1] == '\f') --end;
  return std::string_view(bytes_).substr(start, end - start);
}

std::size_t TTextLines::LineOf(std::size_t offset) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return after == starts_.begin() ? 0 : static_cast<std::size_t>(after - starts_.begin() - 1);
}

bool TTextLines::PageBreakAfter(std::size_t index) const {
  return std::binary_search(pageBreaks_.begin(), pageBreaks_.end(), index);
}

}  // namespace orvel
