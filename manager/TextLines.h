#pragma once
// The text pane's content: 8-bit bytes split into lines, so that a view can
// decode only the lines it shows, split as TLineIndex tells (a run of CRs
// followed by an LF ends a line once); a form feed's line is followed by a
// page break.
//
// The bytes are either held in memory (texts the viewer makes itself) or
// stay in a file that the service may still be writing: then only a compact
// line index and the blocks on screen are in memory, and the lines are
// known as far as the file has been indexed. Either way they are read
// through one byte source. Used on one thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/FileLines.h"
#include "manager/LineIndex.h"
#include "manager/TextLayout.h"

namespace orvel {

// The bytes of one line (without its break) in a byte source, read where a
// scan needs them, as views into what the source read.
class TLineBytes final : public ILineBytes {
 public:
  TLineBytes(const IByteSource& source, const TLineSpan& span) : source_(source), span_(span) {}
  std::size_t Size() const override { return static_cast<std::size_t>(span_.Length); }
  std::string_view Read(std::size_t offset, std::size_t length) const override;
  std::size_t ZerosFrom(std::size_t offset) const override;

 private:
  const IByteSource& source_;
  const TLineSpan span_;
};

class TTextLines {
 public:
  TTextLines();

  void Assign(std::string bytes);
  // Adds text as one more line (more when it holds line breaks). A file
  // shown so far gives way to the text.
  void AppendLine(std::string_view text);
  void Clear();

  // Shows the file from its start; nothing is indexed yet.
  void AssignFile(std::shared_ptr<const platform::SharedReadFile> file);
  bool FromFile() const { return file_ != nullptr; }
  const std::shared_ptr<const platform::SharedReadFile>& File() const { return file_; }
  // Indexes the file's bytes up to end here and now.
  void IndexTo(std::uint64_t end);
  // The file as indexed: a file emptied and written again past its old size,
  // or written over in place, keeps its identity but not what was shown.
  const TFileVersion& Indexed() const { return indexed_; }
  // Takes what an indexer running over the file found since last time;
  // true once it is through.
  bool TakeFrom(TLineIndexer& indexer);
  const TLineIndex& Index() const { return index_; }
  // The bytes, for this thread; a worker reads through a NewReader of its
  // own.
  const IByteSource& Source() const { return *source_; }

  std::size_t LineCount() const { return static_cast<std::size_t>(index_.LineCount()); }
  // Where the line lies, without reading it; its bytes are read in pieces
  // through TLineBytes, whatever the line's length.
  TLineSpan Span(std::size_t index) const;
  // The offset of the line's first byte.
  std::size_t LineStart(std::size_t index) const;
  // The line that holds the byte at offset (a break belongs to the line it
  // ends); the last line for offsets at or past the end. Needs a line.
  std::size_t LineOf(std::size_t offset) const;
  bool PageBreakAfter(std::size_t index) const;
  // In bytes.
  std::size_t LongestLine() const { return static_cast<std::size_t>(index_.LongestLine()); }
  std::size_t LongestLineChars() const { return static_cast<std::size_t>(index_.LongestLineChars()); }
  // The bytes indexed.
  std::uint64_t Size() const { return index_.End(); }
  // Up to length of the indexed bytes from offset.
  std::string Read(std::uint64_t offset, std::size_t length) const;

  // The bytes when they are held in memory; empty for a file.
  std::string_view Bytes() const { return file_ ? std::string_view() : std::string_view(*bytes_); }

 private:
  struct TFoundSpan {
    std::size_t Index;
    TLineSpan Span;
  };
  void ShowBytes(std::shared_ptr<const std::string> bytes);
  void Forget();
  void KeepEnd();
  void Grown(std::uint64_t from);

  std::shared_ptr<const std::string> bytes_;
  std::shared_ptr<const platform::SharedReadFile> file_;
  std::unique_ptr<IByteSource> source_;
  TLineIndex index_;
  // The lines found last, the most recent last.
  mutable std::vector<TFoundSpan> spans_;
  TFileVersion indexed_;
};

}  // namespace orvel
