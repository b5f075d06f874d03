// A job's record of added line ends as the viewer reads it from the job
// index, against recorded bytes, both of any form: the input is one byte for
// the size of the pieces the recorded bytes are read in, two for the
// record's length, the record, then the recorded bytes. Nothing crashes or
// hangs; an undoing the record does not fit is told damaged; and an undoing
// taken as whole is the one set of bytes that the service would have
// recorded as these bytes with line ends added at the record's places, so
// that only the job's count and hash decide whether they are the job's.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "common/OrvelJobBytes.h"
#include "service/OrvelSession.h"

namespace {

using orvel::TLineEndRecordReader;

orvel::TByteSource Pieces(std::string_view bytes, std::size_t piece) {
  return [bytes, piece](char* buffer, std::size_t size) mutable {
    const std::size_t n = std::min({size, piece, bytes.size()});
    std::copy_n(bytes.data(), n, buffer);
    bytes.remove_prefix(n);
    return n;
  };
}

std::string Hex(std::string_view bytes) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes.data(), bytes.size()));
  std::string hex;
  char digits[3];
  for (const unsigned char byte : canonical.digest) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return hex;
}

// The record's places, read whole; none when it is damaged. No more than
// limit places are read: a record with more does not fit such bytes.
std::optional<std::vector<std::uint64_t>> Places(std::string_view record, std::size_t limit) {
  TLineEndRecordReader reader(Pieces(record, 4096));
  std::vector<std::uint64_t> places;
  while (const auto place = reader.Next()) {
    if (places.size() == limit) return std::nullopt;
    places.push_back(*place);
  }
  if (reader.Damaged()) return std::nullopt;
  return places;
}

// The bytes sent, recorded as the service records them with a line end
// added at each place.
std::string Recorded(std::string_view sent, const std::vector<std::uint64_t>& places) {
  std::string recorded;
  std::uint64_t from = 0;
  for (const std::uint64_t place : places) {
    if (place > sent.size()) std::abort();
    orvel::ConvertLineEnds(sent.substr(from, place - from), recorded);
    recorded += "\r\n";
    from = place;
  }
  orvel::ConvertLineEnds(sent.substr(from), recorded);
  return recorded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t piece = 1 + data[0];
  const std::size_t recordSize = std::min<std::size_t>(size - 3, std::size_t{data[1]} | std::size_t{data[2]} << 8);
  const std::string_view record(reinterpret_cast<const char*>(data) + 3, recordSize);
  const std::string_view recorded(record.data() + recordSize, size - 3 - recordSize);

  std::string out;
  const auto collect = [&out](std::string_view bytes) { out.append(bytes); };
  TLineEndRecordReader reader(Pieces(record, piece));
  // Small pieces of the undoing's own, so that its pieces' ends fall
  // everywhere too.
  const orvel::TUndone undone = orvel::UndoLineEnds(Pieces(recorded, piece), &reader, collect, 1 + piece % 61);
  if (undone.Size != out.size() || undone.Hash != Hex(out)) std::abort();
  const auto places = Places(record, recorded.size());
  if (!undone.Damaged && (!places || Recorded(out, *places) != recorded)) std::abort();

  // The best undoing takes any bytes: every CR LF is an LF.
  out.clear();
  if (orvel::UndoLineEnds(Pieces(recorded, piece), nullptr, collect, 4096).Damaged) std::abort();
  std::string expected;
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    if (recorded[i] == '\r' && i + 1 < recorded.size() && recorded[i + 1] == '\n') continue;
    expected += recorded[i];
  }
  if (out != expected) std::abort();
  return 0;
}
