#include "manager/TextSearch.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "manager/TextLayout.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace orvel {
namespace {


std::string Utf8OfChar(char16_t c) {
  std::string bytes;
  if (c < 0x80) {
    bytes += static_cast<char>(c);
  } else if (c < 0x800) {
    bytes += static_cast<char>(0xC0 | c >> 6);
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes += static_cast<char>(0xE0 | c >> 12);
    bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  }
  return bytes;
}

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// How often a byte is met in printed text, roughly: blanks most, then small
// letters by their frequency in Latin-script text, digits, line ends and
// common punctuation, capitals, other bytes seldom.
int Commonness(unsigned char byte) {
  static constexpr std::string_view kLettersByFrequency = "etaoinsrhldcumfpgwybvkxjqz";
  if (byte == ' ') return 100;
  if (byte >= 'a' && byte <= 'z') return 60 - static_cast<int>(kLettersByFrequency.find(static_cast<char>(byte)));
  if (byte >= 'A' && byte <= 'Z')
    return 30 - static_cast<int>(kLettersByFrequency.find(static_cast<char>(byte - 'A' + 'a')));
  if (byte >= '0' && byte <= '9') return 50;
  if (byte == '\r' || byte == '\n') return 45;
  if (byte == '.' || byte == ',' || byte == ':' || byte == '-' || byte == '/') return 45;
  if (byte >= 0x20 && byte < 0x7F) return 10;
  return 5;
}

// The first byte at or after from that is one of bytes (one or two), below
// end; end when there is none. next keeps each byte's next place between
// calls (SIZE_MAX at first), so that a stretch is looked at once for each.
std::size_t FindAnyOf(const unsigned char* data, std::size_t from, std::size_t end,
                      const std::vector<unsigned char>& bytes, std::array<std::size_t, 2>& next) {
  std::size_t found = end;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (next[i] == SIZE_MAX || next[i] < from) {
      const void* at = std::memchr(data + from, bytes[i], end - from);
      next[i] = at ? static_cast<std::size_t>(static_cast<const unsigned char*>(at) - data) : end;
    }
    found = std::min(found, next[i]);
  }
  return found;
}

}  // namespace

std::string Utf8Of(std::u16string_view text) {
  std::string bytes;
  for (const char16_t c : text) bytes += Utf8OfChar(c);
  return bytes;
}

char16_t LowerCase(char16_t c) {
  const auto between = [c](char16_t from, char16_t to) { return c >= from && c <= to; };
  if (between(u'A', u'Z') || (between(0xC0, 0xDE) && c != 0xD7) || between(0x391, 0x3AB) || between(0x410, 0x42F))
    return static_cast<char16_t>(c + 32);
  if (between(0x400, 0x40F)) return static_cast<char16_t>(c + 80);
  // Latin Extended-A pairs its letters: capital, then small.
  if ((between(0x100, 0x137) || between(0x14A, 0x177)) && c % 2 == 0) return static_cast<char16_t>(c + 1);
  if ((between(0x139, 0x148) || between(0x179, 0x17E)) && c % 2 == 1) return static_cast<char16_t>(c + 1);
  if (c == 0x178) return 0xFF;
  return c;
}

char16_t UpperCase(char16_t c) {
  const auto between = [c](char16_t from, char16_t to) { return c >= from && c <= to; };
  if (between(u'a', u'z') || (between(0xE0, 0xFE) && c != 0xF7) || (between(0x3B1, 0x3CB) && c != 0x3C2) ||
      between(0x430, 0x44F))
    return static_cast<char16_t>(c - 32);
  if (between(0x450, 0x45F)) return static_cast<char16_t>(c - 80);
  if ((between(0x101, 0x137) || between(0x14B, 0x177)) && c % 2 == 1) return static_cast<char16_t>(c - 1);
  if ((between(0x13A, 0x148) || between(0x17A, 0x17E)) && c % 2 == 0) return static_cast<char16_t>(c - 1);
  if (c == 0xFF) return 0x178;
  return c;
}

void TTextSearch::AllowAt(std::size_t position, unsigned char byte) {
  if (allowed_.size() <= position) allowed_.resize(position + 1, std::array<bool, 256>{});
  allowed_[position][byte] = true;
}

TTextSearch::TTextSearch(const std::u16string& needle, const TLineLayout& layout, bool matchCase) {
  findable_ = !needle.empty();
  if (layout.IsUtf8()) {
    // A letter's other case is allowed when its encoding is as long.
    for (const char16_t c : needle) {
      findable_ = findable_ && !IsSurrogate(c);
      const std::size_t position = allowed_.size();
      std::vector<std::string> choices{Utf8OfChar(c)};
      if (!matchCase)
        for (const char16_t other : {LowerCase(c), UpperCase(c)})
          if (other != c && Utf8OfChar(other).size() == choices[0].size()) choices.push_back(Utf8OfChar(other));
      for (const std::string& bytes : choices)
        for (std::size_t i = 0; i < bytes.size(); ++i) AllowAt(position + i, static_cast<unsigned char>(bytes[i]));
      encodings_.push_back(std::move(choices));
    }
    // Sets of single bytes, ASCII letters among them, admit nothing else.
    const bool exact = std::all_of(encodings_.begin(), encodings_.end(),
                                   [](const std::vector<std::string>& choices) { return choices[0].size() == 1; });
    if (exact) encodings_.clear();
  } else {
    // The byte of each character the code page shows, control symbols too.
    std::unordered_map<char16_t, unsigned char> byteOf;
    for (unsigned byte = 256; byte-- > 0;) {
      const char16_t shown = layout.Decoder().CharOf(static_cast<unsigned char>(byte));
      if (shown != u'\uFFFD') byteOf[shown] = static_cast<unsigned char>(byte);
    }
    for (const char16_t c : needle) {
      const std::size_t position = allowed_.size();
      const auto found = byteOf.find(c);
      if (found != byteOf.end()) AllowAt(position, found->second);
      if (!matchCase)
        for (const char16_t other : {LowerCase(c), UpperCase(c)})
          if (const auto byte = byteOf.find(other); byte != byteOf.end()) AllowAt(position, byte->second);
      findable_ = findable_ && allowed_.size() > position;
    }
  }
  for (const std::array<bool, 256>& bytes : allowed_)
    findable_ = findable_ && !bytes['\r'] && !bytes['\n'] && !bytes['\f'];

  // Horspool's shifts, for both directions, over the sets.
  const std::size_t m = allowed_.size();
  forwardShift_.fill(std::max<std::size_t>(m, 1));
  backwardShift_.fill(std::max<std::size_t>(m, 1));
  for (std::size_t i = 0; i + 1 < m; ++i)
    for (unsigned byte = 0; byte < 256; ++byte)
      if (allowed_[i][byte]) forwardShift_[byte] = m - 1 - i;
  for (std::size_t i = m; i-- > 1;)
    for (unsigned byte = 0; byte < 256; ++byte)
      if (allowed_[i][byte]) backwardShift_[byte] = i;
  std::array<std::uint64_t, 256> commonness{};
  for (unsigned byte = 0; byte < 256; ++byte) commonness[byte] = static_cast<std::uint64_t>(Commonness(static_cast<unsigned char>(byte)));
  ChooseRareBytes(commonness);
  wide_ = pair_ && WideScanRuns();
}

void TTextSearch::ChooseRareBytes(const std::array<std::uint64_t, 256>& commonness) {
  // Each position of one or two bytes with how common they are.
  std::vector<std::pair<std::uint64_t, std::size_t>> positions;
  for (std::size_t i = 0; i < allowed_.size(); ++i) {
    std::size_t count = 0;
    std::uint64_t sum = 0;
    for (unsigned byte = 0; byte < 256; ++byte)
      if (allowed_[i][byte]) {
        ++count;
        sum += commonness[byte];
      }
    if (count <= 2) positions.emplace_back(sum, i);
  }
  std::sort(positions.begin(), positions.end());
  rare_.clear();
  pair_ = false;
  if (positions.empty()) return;
  const auto bytesAt = [this](std::size_t i) {
    std::vector<unsigned char> bytes;
    for (unsigned byte = 0; byte < 256; ++byte)
      if (allowed_[i][byte]) bytes.push_back(static_cast<unsigned char>(byte));
    return bytes;
  };
  rareAt_ = positions[0].second;
  rare_ = bytesAt(rareAt_);
  if (positions.size() < 2) return;
  pair_ = true;
  for (std::size_t k = 0; k < 2; ++k) {
    pairAt_[k] = positions[k].second;
    const std::vector<unsigned char> bytes = bytesAt(pairAt_[k]);
    pairBytes_[k] = {bytes.front(), bytes.back()};
  }
}

bool TTextSearch::Matches(const unsigned char* at) const {
  const std::size_t m = allowed_.size();
  for (std::size_t i = m; i-- > 0;)
    if (!allowed_[i][at[i]]) return false;
  if (encodings_.empty()) return true;
  std::size_t pos = 0;
  for (const std::vector<std::string>& choices : encodings_) {
    const bool one = std::any_of(choices.begin(), choices.end(),
                                 [&](const std::string& bytes) { return bytes.compare(0, bytes.size(), reinterpret_cast<const char*>(at + pos), bytes.size()) == 0; });
    if (!one) return false;
    pos += choices[0].size();
  }
  return true;
}

std::optional<TByteRange> TTextSearch::FindForward(std::string_view text, std::size_t from) const {
  if (!findable_) return std::nullopt;
  if (pair_) return PairForward(text, from);
  return rare_.empty() ? HorspoolForward(text, from) : RareBytesForward(text, from);
}

// Sixteen candidate places at a time: those where both rare positions hold
// one of their bytes are checked whole. Written with the compilers' vector
// types, which become the processor's vector instructions.
std::optional<TByteRange> TTextSearch::PairForward(std::string_view text, std::size_t from) const {
  using TBytes = unsigned char __attribute__((vector_size(16)));
  const std::size_t m = allowed_.size();
  const unsigned char* const data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t reach = std::max(pairAt_[0], pairAt_[1]) + 16;
  const auto splat = [](unsigned char byte) {
    TBytes bytes;
    std::memset(&bytes, byte, sizeof bytes);
    return bytes;
  };
  const TBytes a0 = splat(pairBytes_[0][0]), b0 = splat(pairBytes_[0][1]);
  const TBytes a1 = splat(pairBytes_[1][0]), b1 = splat(pairBytes_[1][1]);
  std::size_t pos = from;
  if (wide_)
    if (const std::optional<TByteRange> match = PairForwardWide(text, pos)) return match;
  for (; pos + std::max(m, reach) <= text.size(); pos += 16) {
    TBytes x, y;
    std::memcpy(&x, data + pos + pairAt_[0], sizeof x);
    std::memcpy(&y, data + pos + pairAt_[1], sizeof y);
    const auto hits = ((x == a0) | (x == b0)) & ((y == a1) | (y == b1));
    std::uint64_t halves[2];
    std::memcpy(halves, &hits, sizeof halves);
    if ((halves[0] | halves[1]) == 0) continue;
    // A lane near the end may have no room left for the whole needle.
    for (std::size_t lane = 0; lane < 16 && pos + lane + m <= text.size(); ++lane)
      if (hits[lane] && Matches(data + pos + lane)) return TByteRange{pos + lane, m};
  }
  return HorspoolForward(text, pos);
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

using TPairBytes = std::array<std::array<unsigned char, 2>, 2>;

// The places among 32 at first and second where each holds one of its two
// bytes (kEither), or its first byte, as lanes of 0xFF.
template <bool kEither>
__attribute__((target("avx2"), always_inline)) inline __m256i PairHits(const unsigned char* first,
                                                                       const unsigned char* second,
                                                                       const __m256i (&bytes)[4]) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second));
  __m256i atFirst = _mm256_cmpeq_epi8(x, bytes[0]);
  __m256i atSecond = _mm256_cmpeq_epi8(y, bytes[2]);
  if constexpr (kEither) {
    atFirst = _mm256_or_si256(atFirst, _mm256_cmpeq_epi8(x, bytes[1]));
    atSecond = _mm256_or_si256(atSecond, _mm256_cmpeq_epi8(y, bytes[3]));
  }
  return _mm256_and_si256(atFirst, atSecond);
}

// The first 64 places from pos on, in steps of 64 up to last, that hold
// candidates, as bits; pos is left at them. 0 when none up to last.
// Nothing is called in the loop, so that the bytes stay in registers.
template <bool kEither>
__attribute__((target("avx2"), always_inline)) inline std::uint64_t NextCandidates(const unsigned char* first,
                                                                                   const unsigned char* second,
                                                                                   std::size_t& pos, std::size_t last,
                                                                                   const TPairBytes& pair) {
  const __m256i bytes[4] = {_mm256_set1_epi8(static_cast<char>(pair[0][0])),
                            _mm256_set1_epi8(static_cast<char>(pair[0][1])),
                            _mm256_set1_epi8(static_cast<char>(pair[1][0])),
                            _mm256_set1_epi8(static_cast<char>(pair[1][1]))};
  for (std::size_t at = pos; at <= last; at += 64) {
    const __m256i low = PairHits<kEither>(first + at, second + at, bytes);
    const __m256i high = PairHits<kEither>(first + at + 32, second + at + 32, bytes);
    const __m256i any = _mm256_or_si256(low, high);
    if (!_mm256_testz_si256(any, any)) {
      pos = at;
      return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
             std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
    }
  }
  return 0;
}

}  // namespace

bool TTextSearch::WideScanRuns() { return __builtin_cpu_supports("avx2"); }

// Sixty-four candidate places at a time with the AVX2 instructions, chosen
// at run time; from is left where the places still to look at begin.
__attribute__((target("avx2"))) std::optional<TByteRange> TTextSearch::PairForwardWide(std::string_view text,
                                                                                       std::size_t& from) const {
  constexpr std::size_t kStep = 64;
  const std::size_t m = allowed_.size();
  const unsigned char* const data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t fits = std::max(m, std::max(pairAt_[0], pairAt_[1]) + kStep);
  if (from + fits > text.size()) return std::nullopt;
  const std::size_t last = text.size() - fits;
  const bool either = pairBytes_[0][0] != pairBytes_[0][1] || pairBytes_[1][0] != pairBytes_[1][1];
  // Held apart from the caller's, which the text's bytes might alias.
  std::size_t pos = from;
  while (pos <= last) {
    std::uint64_t lanes = either ? NextCandidates<true>(data + pairAt_[0], data + pairAt_[1], pos, last, pairBytes_)
                                 : NextCandidates<false>(data + pairAt_[0], data + pairAt_[1], pos, last, pairBytes_);
    if (lanes == 0) break;
    for (; lanes != 0; lanes &= lanes - 1) {
      const std::size_t at = pos + static_cast<std::size_t>(__builtin_ctzll(lanes));
      // A lane near the end may have no room left for the whole needle.
      if (at + m > text.size()) break;
      if (Matches(data + at)) return TByteRange{at, m};
    }
    pos += kStep;
  }
  // Past last: fewer than 64 places are left for the narrower scan.
  from = std::max(pos, last + 1);
  return std::nullopt;
}
#else
bool TTextSearch::WideScanRuns() { return false; }

std::optional<TByteRange> TTextSearch::PairForwardWide(std::string_view, std::size_t&) const { return std::nullopt; }
#endif

std::optional<TByteRange> TTextSearch::HorspoolForward(std::string_view text, std::size_t from) const {
  const std::size_t m = allowed_.size();
  const unsigned char* const data = reinterpret_cast<const unsigned char*>(text.data());
  const std::array<bool, 256>& last = allowed_[m - 1];
  for (std::size_t pos = from; pos + m <= text.size();) {
    const unsigned char byte = data[pos + m - 1];
    if (last[byte] && Matches(data + pos)) return TByteRange{pos, m};
    pos += forwardShift_[byte];
  }
  return std::nullopt;
}

// A candidate wherever the rare position's byte stands; once candidates
// that fail come thicker than one in a few dozen bytes, the text is full of
// that byte and Horspool's skips serve better.
std::optional<TByteRange> TTextSearch::RareBytesForward(std::string_view text, std::size_t from) const {
  constexpr std::size_t kTolerated = 16;
  constexpr std::size_t kBytesPerFailure = 32;
  const std::size_t m = allowed_.size();
  if (text.size() < m || from > text.size() - m) return std::nullopt;
  const unsigned char* const data = reinterpret_cast<const unsigned char*>(text.data());
  // Candidates' rare bytes lie in [from + rareAt_, end).
  const std::size_t end = text.size() - m + 1 + rareAt_;
  std::array<std::size_t, 2> next{SIZE_MAX, SIZE_MAX};
  std::size_t failures = 0;
  for (std::size_t at = from + rareAt_; at < end;) {
    const std::size_t found = FindAnyOf(data, at, end, rare_, next);
    if (found >= end) return std::nullopt;
    const std::size_t start = found - rareAt_;
    if (Matches(data + start)) return TByteRange{start, m};
    at = found + 1;
    if (++failures > kTolerated && at - from < failures * kBytesPerFailure) return HorspoolForward(text, start + 1);
  }
  return std::nullopt;
}

std::optional<TByteRange> TTextSearch::FindBackward(std::string_view text, std::size_t before) const {
  if (!findable_) return std::nullopt;
  const std::size_t m = allowed_.size();
  if (text.size() < m || before == 0) return std::nullopt;
  const unsigned char* const data = reinterpret_cast<const unsigned char*>(text.data());
  const std::array<bool, 256>& first = allowed_[0];
  std::size_t pos = std::min(before - 1, text.size() - m);
  while (true) {
    const unsigned char byte = data[pos];
    if (first[byte] && Matches(data + pos)) return TByteRange{pos, m};
    const std::size_t shift = backwardShift_[byte];
    if (pos < shift) return std::nullopt;
    pos -= shift;
  }
}

std::vector<TByteRange> TTextSearch::FindAll(std::string_view line) const {
  std::vector<TByteRange> matches;
  std::optional<TByteRange> match = FindForward(line, 0);
  while (match) {
    matches.push_back(*match);
    match = FindForward(line, match->End());
  }
  return matches;
}

}  // namespace orvel
