#include "service/OrvelJobIndex.h"

#include <cstdio>
#include <ctime>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "platform/LocalTime.h"

namespace orvel {

struct TJobRecord::Hash {
  XXH3_state_t State;
};

std::string_view EndingWord(TSessionEnding ending) {
  switch (ending) {
    case TSessionEnding::Closed:
      return "closed";
    case TSessionEnding::Timeout:
      return "timeout";
    case TSessionEnding::Idle:
      return "idle";
    case TSessionEnding::Takeover:
      return "takeover";
    case TSessionEnding::Stopped:
      return "stopped";
    case TSessionEnding::WriteFailed:
      return "write-failed";
  }
  return "closed";
}

std::string FormatJobTime(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<milliseconds>(when.time_since_epoch()).count();
  auto seconds = static_cast<std::time_t>(sinceEpoch / 1000);
  auto millis = static_cast<int>(sinceEpoch % 1000);
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  const std::tm local = platform::LocalTime(seconds);
  const long offset = platform::UtcOffsetMinutes(seconds);
  const long absolute = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis,
                offset < 0 ? '-' : '+', absolute / 60, absolute % 60);
  return text;
}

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
  const std::uint64_t start = start_.value_or(printoutEnd);
  const std::uint64_t end = EndKnown() ? end_ : printoutEnd;
  std::string line;
  line.reserve(160);
  line.append(std::to_string(start)).append("\t").append(std::to_string(end)).append("\t");
  line.append(std::to_string(received_)).append("\t");
  line.append(FormatJobTime(started_)).append("\t").append(FormatJobTime(ended)).append("\t");
  line.append(peer_).append("\t").append(EndingWord(ending)).append("\t").append(hex);
  return line;
}

}  // namespace orvel
