#pragma once
// The text pane's content: 8-bit bytes split into lines, so that a view can
// decode only the lines it shows. CR LF, a lone CR and a lone LF each end a
// line; a break at the very end opens no further line. Used on one thread.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

class TTextLines {
 public:
  void Assign(std::string bytes);
  // Adds text as one more line (more when it holds line breaks).
  void AppendLine(std::string_view text);
  void Clear();

  std::size_t LineCount() const { return starts_.size(); }
  // Without its line break.
  std::string_view Line(std::size_t index) const;
  // In bytes, which is in characters on the screen.
  std::size_t LongestLine() const { return longest_; }

 private:
  void IndexFrom(std::size_t offset);

  std::string bytes_;
  std::vector<std::size_t> starts_;
  std::size_t longest_ = 0;
};

// The characters shown for bytes of a single-byte code page: each byte is
// one character; the control bytes, NUL included, are shown by their visible
// symbols (U+2400 to U+241F, U+2421 for DEL).
class TDisplayDecoder {
 public:
  explicit TDisplayDecoder(const std::array<char16_t, 256>& codePage);
  std::u16string Decode(std::string_view bytes) const;
  char16_t CharOf(unsigned char byte) const { return table_[byte]; }

 private:
  std::array<char16_t, 256> table_;
};

}  // namespace orvel
