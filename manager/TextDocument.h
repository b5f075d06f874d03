#pragma once
// What the viewer's text pane shows: a file's bytes in lines, the code page
// and the escape-token view they are shown in, and the ranges marked in them
// (the selected job, the matches of the search, the current match). The pane
// draws the lines this class lays out. Used on one thread.

#include <optional>
#include <string>

#include "manager/TextLayout.h"
#include "manager/TextLines.h"
#include "manager/TextSearch.h"

namespace orvel {

class TTextDocument {
 public:
  TTextDocument();

  // Replaces the bytes and drops the marks.
  void Assign(std::string bytes);
  void AppendLine(std::string_view text);
  void Clear() { Assign(std::string()); }

  const TTextLines& Lines() const { return lines_; }

  // A code page by its number; see TLineLayout.
  void SetCodePage(int codePage);
  int CodePage() const { return layout_.CodePage(); }
  const TLineLayout& Layout() const { return layout_; }
  void SetEscTokens(bool on) { escTokens_ = on; }
  bool EscTokens() const { return escTokens_; }

  // Every match of search is marked; nothing when empty.
  void SetSearch(std::optional<TTextSearch> search) { search_ = std::move(search); }
  void SetCurrentMatch(std::optional<TByteRange> match) { currentMatch_ = match; }
  const std::optional<TByteRange>& CurrentMatch() const { return currentMatch_; }
  void SetJob(std::optional<TByteRange> job) { job_ = job; }

  // The line as shown, with its marks in the order they are to be drawn;
  // see TLineLayout::Layout for columnLimit.
  TDisplayLine DisplayLine(std::size_t index, std::size_t columnLimit = SIZE_MAX) const;
  // The column where the byte at offset shows, on its line.
  std::size_t ColumnOf(std::size_t offset) const;

 private:
  void MarkRange(TDisplayLine& shown, std::size_t lineStart, std::size_t lineLength, const TByteRange& range,
                 TMarkKind kind) const;

  TTextLines lines_;
  TLineLayout layout_;
  bool escTokens_ = false;
  std::optional<TTextSearch> search_;
  std::optional<TByteRange> currentMatch_;
  std::optional<TByteRange> job_;
};

}  // namespace orvel
