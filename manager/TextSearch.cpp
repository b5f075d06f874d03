#include "manager/TextSearch.h"

#include <algorithm>
#include <unordered_map>

#include "manager/TextLayout.h"

namespace orvel {
namespace {

bool IsLineBreak(char c) { return c == '\r' || c == '\n' || c == '\f'; }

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

TTextSearch::TTextSearch(const std::u16string& needle, const TLineLayout& layout, bool matchCase) {
  for (unsigned byte = 0; byte < 256; ++byte) fold_[byte] = static_cast<unsigned char>(byte);
  findable_ = !needle.empty();
  if (layout.IsUtf8()) {
    if (!matchCase)
      for (unsigned byte = 'A'; byte <= 'Z'; ++byte) fold_[byte] = static_cast<unsigned char>(byte + 32);
    const bool ascii = std::all_of(needle.begin(), needle.end(), [](char16_t c) { return c < 0x80; });
    for (const char16_t c : needle) {
      findable_ = findable_ && !IsSurrogate(c);
      needle_ += Utf8OfChar(c);
      if (!matchCase && !ascii) alternatives_.push_back({Utf8OfChar(LowerCase(c)), Utf8OfChar(UpperCase(c))});
    }
  } else {
    // The byte of each character the code page shows, control symbols too.
    std::unordered_map<char16_t, unsigned char> byteOf;
    for (unsigned byte = 256; byte-- > 0;) {
      const char16_t shown = layout.Decoder().CharOf(static_cast<unsigned char>(byte));
      if (shown != u'\uFFFD') byteOf[shown] = static_cast<unsigned char>(byte);
    }
    if (!matchCase)
      for (unsigned byte = 0; byte < 256; ++byte) {
        const auto lower = byteOf.find(LowerCase(layout.Decoder().CharOf(static_cast<unsigned char>(byte))));
        if (lower != byteOf.end()) fold_[byte] = lower->second;
      }
    for (const char16_t c : needle) {
      auto found = byteOf.find(c);
      if (found == byteOf.end() && !matchCase) found = byteOf.find(LowerCase(c));
      findable_ = findable_ && found != byteOf.end();
      if (found != byteOf.end()) needle_ += static_cast<char>(found->second);
    }
  }
  findable_ = findable_ && std::none_of(needle_.begin(), needle_.end(), IsLineBreak);
  for (char& c : needle_) c = static_cast<char>(fold_[static_cast<unsigned char>(c)]);

  // Horspool's shifts, for both directions.
  const std::size_t m = needle_.size();
  forwardShift_.fill(std::max<std::size_t>(m, 1));
  backwardShift_.fill(std::max<std::size_t>(m, 1));
  for (std::size_t i = 0; i + 1 < m; ++i) forwardShift_[static_cast<unsigned char>(needle_[i])] = m - 1 - i;
  for (std::size_t i = m; i-- > 1;) backwardShift_[static_cast<unsigned char>(needle_[i])] = i;
}

std::optional<std::size_t> TTextSearch::MatchAt(std::string_view text, std::size_t at) const {
  std::size_t pos = at;
  for (const std::vector<std::string>& choices : alternatives_) {
    const auto fits = std::find_if(choices.begin(), choices.end(), [&](const std::string& bytes) {
      if (text.size() - pos < bytes.size()) return false;
      return std::equal(bytes.begin(), bytes.end(), text.begin() + static_cast<std::ptrdiff_t>(pos),
                        [this](char a, char b) { return a == static_cast<char>(fold_[static_cast<unsigned char>(b)]); });
    });
    if (fits == choices.end()) return std::nullopt;
    pos += fits->size();
  }
  return pos - at;
}

std::optional<TByteRange> TTextSearch::FindAlternatives(std::string_view text, std::size_t from, std::size_t before,
                                                        bool forward) const {
  if (forward) {
    for (std::size_t at = from; at < text.size(); ++at)
      if (const auto length = MatchAt(text, at)) return TByteRange{at, *length};
  } else {
    for (std::size_t at = std::min(before, text.size()); at-- > 0;)
      if (const auto length = MatchAt(text, at)) return TByteRange{at, *length};
  }
  return std::nullopt;
}

std::optional<TByteRange> TTextSearch::FindForward(std::string_view text, std::size_t from) const {
  if (!findable_) return std::nullopt;
  if (!alternatives_.empty()) return FindAlternatives(text, from, 0, true);
  const std::size_t m = needle_.size();
  const unsigned char* const data = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const needle = reinterpret_cast<const unsigned char*>(needle_.data());
  for (std::size_t pos = from; pos + m <= text.size();) {
    std::size_t i = m;
    while (i > 0 && fold_[data[pos + i - 1]] == needle[i - 1]) --i;
    if (i == 0) return TByteRange{pos, m};
    pos += forwardShift_[fold_[data[pos + m - 1]]];
  }
  return std::nullopt;
}

std::optional<TByteRange> TTextSearch::FindBackward(std::string_view text, std::size_t before) const {
  if (!findable_) return std::nullopt;
  if (!alternatives_.empty()) return FindAlternatives(text, 0, before, false);
  const std::size_t m = needle_.size();
  if (text.size() < m || before == 0) return std::nullopt;
  const unsigned char* const data = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const needle = reinterpret_cast<const unsigned char*>(needle_.data());
  std::size_t pos = std::min(before - 1, text.size() - m);
  while (true) {
    std::size_t i = 0;
    while (i < m && fold_[data[pos + i]] == needle[i]) ++i;
    if (i == m) return TByteRange{pos, m};
    const std::size_t shift = backwardShift_[fold_[data[pos]]];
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
