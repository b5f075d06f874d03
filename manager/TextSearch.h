#pragma once
// Finding a text, as the operator types it, in a file's bytes as the viewer
// shows them in a code page. The needle is written into the code page once,
// so the bytes are searched as they are, without decoding them: each byte
// of the needle becomes the set of bytes that may stand in its place (the
// capital and the small letter without match case), and Horspool's search
// runs over those sets; forward, candidates are first sought 16 places at a
// time (64 where the processor has AVX2) where the two rarest positions'
// bytes both stand (or, for a needle with one such position, by its bytes
// with memchr). A match never spans a line break. Const use from several
// threads is safe.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

class TLineLayout;

// Bytes from Offset, Length of them.
struct TByteRange {
  std::size_t Offset = 0;
  std::size_t Length = 0;
  std::size_t End() const { return Offset + Length; }
  friend bool operator==(const TByteRange&, const TByteRange&) = default;
};

// Simple case mapping of the letters of the supported code pages (Latin,
// Greek, Cyrillic); other characters map to themselves.
char16_t LowerCase(char16_t c);
char16_t UpperCase(char16_t c);

// The text in UTF-8, for the window's own texts.
std::string Utf8Of(std::u16string_view text);

class TTextSearch {
 public:
  // A needle that is empty or has a character the code page cannot write
  // (or a line break) is never found.
  TTextSearch(const std::u16string& needle, const TLineLayout& layout, bool matchCase);

  // The first match that starts at from or after it.
  std::optional<TByteRange> FindForward(std::string_view text, std::size_t from) const;
  // The last match that starts before before.
  std::optional<TByteRange> FindBackward(std::string_view text, std::size_t before) const;
  // The bytes a match takes.
  std::size_t Length() const { return allowed_.size(); }
  // Every match within one line, left to right, not overlapping.
  std::vector<TByteRange> FindAll(std::string_view line) const;

 private:
  bool Matches(const unsigned char* at) const;
  void AllowAt(std::size_t position, unsigned char byte);
  void ChooseRareBytes(const std::array<std::uint64_t, 256>& commonness);
  std::optional<TByteRange> HorspoolForward(std::string_view text, std::size_t from) const;
  std::optional<TByteRange> RareBytesForward(std::string_view text, std::size_t from) const;
  std::optional<TByteRange> PairForward(std::string_view text, std::size_t from) const;
  std::optional<TByteRange> PairForwardWide(std::string_view text, std::size_t& pos) const;
  // Whether this processor has the wider vector instructions.
  static bool WideScanRuns();

  bool findable_ = false;
  // The bytes that may stand at each position of a match.
  std::vector<std::array<bool, 256>> allowed_;
  std::array<std::size_t, 256> forwardShift_{};
  std::array<std::size_t, 256> backwardShift_{};
  // The one or two bytes of the needle's position least likely in text,
  // and that position; none when every position allows more.
  std::vector<unsigned char> rare_;
  std::size_t rareAt_ = 0;
  // The two rarest positions of one or two bytes each (a byte twice when
  // one), when the needle has two.
  bool pair_ = false;
  std::array<std::size_t, 2> pairAt_{};
  std::array<std::array<unsigned char, 2>, 2> pairBytes_{};
  // The pair is looked for 64 places at a time.
  bool wide_ = false;
  // In UTF-8 without match case the sets of a character's bytes may also
  // admit bytes of other characters: a candidate must then be one of the
  // encodings of each character.
  std::vector<std::vector<std::string>> encodings_;
};

}  // namespace orvel
