#pragma once
// The text pane's content: 8-bit bytes split into lines, so that a view can
// decode only the lines it shows. CR LF, a lone CR and a lone LF each end a
// line; so does a form feed, together with a line end right after it, and
// the line it ends is followed by a page break. A break at the very end
// opens no further line. Used on one thread.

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
  // The offset of the line's first byte in Bytes().
  std::size_t LineStart(std::size_t index) const { return starts_[index]; }
  // The line that holds the byte at offset (a break belongs to the line it
  // ends); the last line for offsets at or past the end. Needs a line.
  std::size_t LineOf(std::size_t offset) const;
  bool PageBreakAfter(std::size_t index) const;
  // In bytes.
  std::size_t LongestLine() const { return longest_; }
  std::string_view Bytes() const { return bytes_; }

 private:
  void IndexFrom(std::size_t offset);

  std::string bytes_;
  std::vector<std::size_t> starts_;
  // The lines ended by a form feed, ascending.
  std::vector<std::size_t> pageBreaks_;
  std::size_t longest_ = 0;
};

}  // namespace orvel
