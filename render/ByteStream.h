#pragma once
// The bytes of one job, read forward through a small buffer from a source
// that hands out the next bytes on request, so that a long job is read only
// as far as the pages asked for.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace orvel::render {

class ByteStream {
 public:
  // The source fills the buffer it is given and returns how many bytes it
  // wrote; 0 ends the job.
  using Source = std::function<size_t(std::span<uint8_t>)>;

  explicit ByteStream(Source source);
  // Reads the bytes in memory; they must outlive the stream.
  explicit ByteStream(std::span<const uint8_t> bytes);

  bool AtEnd();
  // The next byte, or -1 at the end.
  int Peek(size_t ahead = 0);
  int Get();
  // Skips up to `count` bytes; returns how many were skipped.
  uint64_t Skip(uint64_t count);
  // Reads up to `count` bytes into `out` (replacing it).
  size_t Read(size_t count, std::vector<uint8_t>& out);
  uint64_t Offset() const { return offset_; }

 private:
  bool Fill(size_t wanted);

  Source source_;
  std::span<const uint8_t> memory_;
  std::vector<uint8_t> buffer_;
  size_t position_ = 0;
  uint64_t offset_ = 0;
  bool ended_ = false;
};

}  // namespace orvel::render
