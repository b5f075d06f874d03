#include "manager/TextSearch.h"

#include <algorithm>
#include <unordered_map>

#include "manager/TextLayout.h"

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
