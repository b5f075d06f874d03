// Any needle in any text, in each code page, with and without Match case:
// the search finds exactly what a plain comparison of bytes at every
// position finds, in both directions.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "manager/TextLayout.h"
#include "manager/TextSearch.h"

namespace {

constexpr int kCodePages[] = {1250, 852, 437, 28592, 65001};

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Utf8OfChar(char16_t c) { return orvel::Utf8Of(std::u16string(1, c)); }

// The character forms a needle's character may match: itself, and without
// match case its capital and small letter (in UTF-8 only those encoded as
// long as it).
std::vector<char16_t> Forms(char16_t c, bool matchCase, bool utf8) {
  std::vector<char16_t> forms{c};
  if (matchCase) return forms;
  for (const char16_t other : {orvel::LowerCase(c), orvel::UpperCase(c)})
    if (other != c && (!utf8 || Utf8OfChar(other).size() == Utf8OfChar(c).size())) forms.push_back(other);
  return forms;
}


// The offsets where the needle matches, compared byte by byte.
std::vector<std::size_t> Reference(const std::string& text, const std::u16string& needle,
                                   const orvel::TLineLayout& layout, bool matchCase) {
  std::vector<std::size_t> matches;
  if (needle.empty()) return matches;
  const bool utf8 = layout.IsUtf8();
  std::vector<std::vector<std::string>> encodings;
  for (const char16_t c : needle) {
    if (utf8 && c >= 0xD800 && c <= 0xDFFF) return matches;
    std::vector<std::string> choices;
    for (const char16_t form : Forms(c, matchCase, utf8)) {
      if (utf8) {
        choices.push_back(Utf8OfChar(form));
        continue;
      }
      // The byte that shows the character; the lowest when several do.
      for (unsigned byte = 0; byte < 256; ++byte)
        if (form != u'\uFFFD' && layout.Decoder().CharOf(static_cast<unsigned char>(byte)) == form) {
          choices.push_back(std::string(1, static_cast<char>(byte)));
          break;
        }
    }
    if (choices.empty()) return matches;
    for (const std::string& bytes : choices)
      if (bytes.find_first_of("\r\n\f") != std::string::npos) return matches;
    encodings.push_back(choices);
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::size_t pos = at;
    bool equal = true;
    for (const auto& choices : encodings) {
      bool one = false;
      for (const std::string& bytes : choices)
        if (!one && text.compare(pos, bytes.size(), bytes) == 0) {
          one = true;
          pos += bytes.size();
        }
      if (!one) {
        equal = false;
        break;
      }
    }
    if (equal) matches.push_back(at);
  }
  return matches;
}

std::optional<std::size_t> OffsetOf(const std::optional<orvel::TByteRange>& match) {
  return match ? std::optional<std::size_t>(match->Offset) : std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int codePage = kCodePages[data[0] % std::size(kCodePages)];
  const bool matchCase = data[0] & 0x80;
  const std::size_t needleLength = std::min<std::size_t>(data[1] % 8, (size - 3) / 2);
  const std::size_t from = data[2];
  const orvel::TLineLayout layout(codePage);
  // Each needle character from two bytes: mostly a character the code page
  // shows, sometimes any character at all.
  std::u16string needle;
  for (std::size_t i = 0; i < needleLength; ++i) {
    const std::uint8_t kind = data[3 + 2 * i], value = data[4 + 2 * i];
    needle += kind % 4 == 0 ? static_cast<char16_t>(kind << 8 | value) : layout.Decoder().CharOf(value);
  }
  const std::string text(reinterpret_cast<const char*>(data + 3 + 2 * needleLength), size - 3 - 2 * needleLength);

  const orvel::TTextSearch search(needle, layout, matchCase);
  const std::vector<std::size_t> expected = Reference(text, needle, layout, matchCase);
  const auto after = std::lower_bound(expected.begin(), expected.end(), from);
  Check(OffsetOf(search.FindForward(text, from)) ==
        (after == expected.end() ? std::nullopt : std::optional<std::size_t>(*after)));
  Check(OffsetOf(search.FindBackward(text, from)) ==
        (after == expected.begin() ? std::nullopt : std::optional<std::size_t>(*(after - 1))));
  // All matches, left to right, each after the one before.
  std::vector<std::size_t> greedy;
  for (const std::size_t at : expected)
    if (greedy.empty() || at >= greedy.back() + search.Length()) greedy.push_back(at);
  std::vector<std::size_t> all;
  for (const orvel::TByteRange& match : search.FindAll(text)) all.push_back(match.Offset);
  Check(all == greedy);
  return 0;
}
