/*
 * Reads a job forward from memory or from a source function. Fill is the one place that calls the
 * source, and the other methods go through it before they touch unread bytes. position_ is the
 * place in memory_ or buffer_, while offset_ counts from the start of the job and is not reset
 * when the buffer is compacted.
 */
#include "render/ByteStream.h"

#include <algorithm>
#include <cstring>

namespace orvel::render {

namespace {
constexpr size_t kChunk = 64 * 1024;
}

ByteStream::ByteStream(Source source) : source_(std::move(source)) {}

ByteStream::ByteStream(std::span<const uint8_t> bytes) : memory_(bytes), ended_(true) {}

bool ByteStream::Fill(size_t wanted) {
  if (source_ == nullptr) return memory_.size() - position_ >= wanted;
  while (buffer_.size() - position_ < wanted && !ended_) {
    // Bytes already read are dropped before each refill, so the buffer keeps what is unread plus
    // the new chunk.
    if (position_ > 0) {
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(position_));
      position_ = 0;
    }
    const size_t old = buffer_.size();
    buffer_.resize(old + kChunk);
    const size_t got = source_(std::span<uint8_t>(buffer_.data() + old, kChunk));
    buffer_.resize(old + std::min(got, kChunk));
    if (got == 0) ended_ = true;
  }
  return buffer_.size() - position_ >= wanted;
}

bool ByteStream::AtEnd() { return !Fill(1); }

int ByteStream::Peek(size_t ahead) {
  if (!Fill(ahead + 1)) return -1;
  return source_ == nullptr ? memory_[position_ + ahead] : buffer_[position_ + ahead];
}

int ByteStream::Get() {
  const int byte = Peek();
  if (byte >= 0) {
    ++position_;
    ++offset_;
  }
  return byte;
}

uint64_t ByteStream::Skip(uint64_t count) {
  uint64_t skipped = 0;
  while (skipped < count) {
    const size_t available = source_ == nullptr ? memory_.size() - position_ : buffer_.size() - position_;
    if (available == 0 && !Fill(1)) break;
    // After a refill available is still 0, so one byte is taken here and the next round takes the
    // rest.
    const auto step = static_cast<size_t>(std::min<uint64_t>(count - skipped, std::max<size_t>(available, 1)));
    const size_t now = std::min(step, source_ == nullptr ? memory_.size() - position_ : buffer_.size() - position_);
    position_ += now;
    offset_ += now;
    skipped += now;
  }
  return skipped;
}

size_t ByteStream::Read(size_t count, std::vector<uint8_t>& out) {
  out.clear();
  // The count can be far more than the job holds, so memory beyond one chunk is taken as bytes
  // arrive.
  out.reserve(std::min<size_t>(count, kChunk));
  while (out.size() < count) {
    if (!Fill(1)) break;
    const uint8_t* data = source_ == nullptr ? memory_.data() : buffer_.data();
    const size_t available = (source_ == nullptr ? memory_.size() : buffer_.size()) - position_;
    const size_t now = std::min(count - out.size(), available);
    out.insert(out.end(), data + position_, data + position_ + now);
    position_ += now;
    offset_ += now;
  }
  return out.size();
}

}  // namespace orvel::render
