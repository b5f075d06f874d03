#include "service/OrvelJobIndex.h"

#include <cstdio>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace orvel {

struct TJobRecord::Hash {
  XXH3_state_t State;
};

TJobRecord::TJobRecord() : hash_(std::make_unique<Hash>()) { XXH3_128bits_reset(&hash_->State); }

TJobRecord::~TJobRecord() = default;

void TJobRecord::Begin(std::string peer, std::chrono::system_clock::time_point started) {
  XXH3_128bits_reset(&hash_->State);
  peer_ = std::move(peer);
  started_ = started;
  received_ = 0;
  start_.reset();
  end_ = 0;
  endKnown_ = true;
  lineEnds_.Reset();
  recordBytes_ = 0;
  recordKept_ = true;
}

std::string TJobRecord::Recorded(std::uint64_t size, bool lineEndAdded) {
  lineEnds_.Chunk(size, lineEndAdded);
  return lineEnds_.TakeFullLine();
}

void TJobRecord::Received(std::string_view bytes) {
  XXH3_128bits_update(&hash_->State, bytes.data(), bytes.size());
  received_ += bytes.size();
}

void TJobRecord::Placed(std::uint64_t start, std::uint64_t end) {
  if (!start_) start_ = start;
  end_ = end;
  endKnown_ = true;
}

std::string TJobRecord::Line(TSessionEnding ending, std::chrono::system_clock::time_point ended,
                             std::uint64_t printoutEnd) const {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(&hash_->State));
  char hex[2 * sizeof canonical.digest + 1];
  for (std::size_t i = 0; i < sizeof canonical.digest; ++i) {
    std::snprintf(hex + 2 * i, 3, "%02x", static_cast<unsigned>(canonical.digest[i]));
  }
  return FormatJobLine({start_.value_or(printoutEnd), EndKnown() ? end_ : printoutEnd, received_,
                        FormatJobTime(started_), FormatJobTime(ended), peer_, std::string(EndingWord(ending)), hex,
                        recordKept_ ? std::optional(recordBytes_) : std::nullopt});
}

}  // namespace orvel

