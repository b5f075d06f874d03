// Any bytes through the viewer's text model, in each code page, with and
// without escape tokens: the lines and their breaks give back the bytes,
// every escape token ends inside its line, and windows of a line's columns
// and the scans, from the line's start or from checkpoints, agree with the
// whole line's layout.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "manager/TextDocument.h"
#include "manager/TextLayout.h"
#include "manager/TextLines.h"

namespace {

constexpr int kCodePages[] = {1250, 852, 437, 28592, 65001};

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsBreak(char c) { return c == '\r' || c == '\n' || c == '\f'; }

// Where the break that starts at at ends, read byte by byte: a run of CRs
// that an LF ends is one break, a CR without one a break of its own; a form
// feed takes the line end right after it along.
std::size_t BreakEnd(std::string_view bytes, std::size_t at) {
  const auto lineEnd = [&](std::size_t from) {
    std::size_t crs = from;
    while (crs < bytes.size() && bytes[crs] == '\r') ++crs;
    if (crs < bytes.size() && bytes[crs] == '\n') return crs + 1;
    return crs > from ? from + 1 : from;
  };
  if (bytes[at] != '\f') return lineEnd(at);
  return lineEnd(at + 1);
}

void CheckLines(const orvel::TTextLines& lines, std::string_view original) {
  Check(lines.Bytes() == original);
  const std::string_view bytes = lines.Bytes();
  Check(bytes.empty() == (lines.LineCount() == 0));
  std::size_t rebuilt = 0;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < lines.LineCount(); ++i) {
    const orvel::TLineSpan span = lines.Span(i);
    const std::string_view line = bytes.substr(span.Start, span.Length);
    Check(lines.LineStart(i) == rebuilt);
    Check(span.Start == rebuilt);
    for (const char c : line) Check(!IsBreak(c));
    const bool last = i + 1 == lines.LineCount();
    const std::size_t next = last ? bytes.size() : lines.LineStart(i + 1);
    const std::size_t breakAt = rebuilt + line.size();
    Check(next == (breakAt == bytes.size() ? breakAt : BreakEnd(bytes, breakAt)));
    Check(lines.PageBreakAfter(i) == (breakAt < bytes.size() && bytes[breakAt] == '\f'));
    Check(lines.LineOf(lines.LineStart(i)) == i);
    longest = std::max(longest, line.size());
    rebuilt = next;
  }
  Check(rebuilt == bytes.size());
  Check(lines.LongestLine() == longest);
}

// bytes is the line as the viewer reads it, through its lines' byte source.
void CheckLayout(const orvel::TLineLayout& layout, std::string_view line, const orvel::ILineBytes& bytes, bool tokens,
                 orvel::TColumn first, orvel::TColumn count, std::size_t spacing) {
  for (std::size_t at = line.find('\x1B'); at != std::string_view::npos; at = line.find('\x1B', at + 1)) {
    const std::size_t length = orvel::EscSequenceLength(line.substr(at));
    Check(length >= 1 && length <= line.size() - at);
  }
  const orvel::TDisplayLine whole = layout.Layout(line, tokens);
  const orvel::TColumn width = whole.Text.size();
  Check(whole.FirstColumn == 0 && whole.EndByte() == line.size() && whole.Units.back().Column == width);
  Check(layout.Width(line, tokens) == width);
  for (std::size_t i = 1; i < whole.Units.size(); ++i)
    Check(whole.Units[i].Byte > whole.Units[i - 1].Byte && whole.Units[i].Column > whole.Units[i - 1].Column);
  for (const orvel::TMark& mark : whole.Marks) Check(mark.From < mark.To && mark.To <= width);
  // A scan per byte would make long lines slow to fuzz: some 64 bytes spread over the line.
  for (std::size_t byte = 0; byte <= line.size(); byte += 1 + line.size() / 64)
    Check(layout.ColumnOf(line, tokens, byte) == whole.ColumnOf(byte));
  Check(layout.ColumnOf(line, tokens, line.size()) == width);

  // A cut layout is the start of the whole one.
  const orvel::TDisplayLine cut = layout.Layout(line, tokens, 0, count);
  Check(whole.Text.compare(0, cut.Text.size(), cut.Text) == 0);
  Check(cut.Text.size() == std::min(width, count));
  // Any window is the same part of it.
  const orvel::TDisplayLine window = layout.Layout(line, tokens, first, count);
  Check(window.Text == (first < width ? whole.Text.substr(first, count) : std::u16string()));
  Check(window.FirstColumn == std::min(first, width));
  for (const orvel::TMark& mark : window.Marks)
    Check(mark.From >= window.FirstColumn && mark.From < mark.To && mark.To <= window.EndColumn());
  if (first < width) Check(layout.OffsetAt(line, tokens, first) == window.FirstByte());
  Check(layout.OffsetAt(line, tokens, width) == line.size());

  // Scans in pieces so small that units lie across them, from the
  // checkpoints a first scan left, give the same windows, columns and bytes.
  orvel::TLineCheckpoints checkpoints(spacing);
  Check(layout.ColumnOf(bytes, tokens, line.size(), &checkpoints) == width);
  const orvel::TColumn step = std::max(count, width / 32);
  for (orvel::TColumn at = first % step; at <= width; at += step) {
    const orvel::TDisplayLine piece = layout.Layout(bytes, tokens, at, count, &checkpoints);
    Check(piece.Text == (at < width ? whole.Text.substr(at, count) : std::u16string()));
    Check(piece.Units == layout.Layout(line, tokens, at, count).Units);
    Check(layout.OffsetAt(bytes, tokens, at, &checkpoints) == (at < width ? piece.FirstByte() : line.size()));
  }
  for (std::size_t byte = 0; byte <= line.size(); byte += 1 + line.size() / 64)
    Check(layout.ColumnOf(bytes, tokens, byte, &checkpoints) == whole.ColumnOf(byte));

  // Checkpoints of the line while it was shorter hold once it has grown.
  const std::size_t shorter = line.size() - std::min(line.size(), static_cast<std::size_t>(first % 16));
  orvel::TLineCheckpoints grown(spacing);
  layout.ColumnOf(orvel::TLineBytesInMemory(line.substr(0, shorter)), tokens, shorter, &grown);
  grown.Grown(shorter);
  for (orvel::TColumn at = first % step; at <= width; at += step)
    Check(layout.Layout(bytes, tokens, at, count, &grown).Units == layout.Layout(line, tokens, at, count).Units);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int codePage = kCodePages[data[0] % std::size(kCodePages)];
  const bool tokens = data[0] & 0x80;
  const orvel::TColumn first = data[1];
  const orvel::TColumn count = 1 + data[2] % 64;
  const std::size_t spacing = 1 + (data[0] >> 3 & 0x0F);
  const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);

  orvel::TTextLines lines;
  lines.Assign(bytes);
  CheckLines(lines, bytes);
  const orvel::TLineLayout layout(codePage);
  for (std::size_t i = 0; i < lines.LineCount(); ++i) {
    const orvel::TLineSpan span = lines.Span(i);
    CheckLayout(layout, bytes.substr(span.Start, span.Length), orvel::TLineBytes(lines.Source(), span), tokens, first,
                count, spacing);
  }

  // The document's windows carry marks inside them, whatever the ranges.
  orvel::TTextDocument document;
  document.SetCodePage(codePage);
  document.SetEscTokens(tokens);
  document.Assign(bytes);
  document.SetJob(orvel::TByteRange{first, count});
  document.SetCurrentMatch(orvel::TByteRange{count, first});
  for (std::size_t i = 0; i < document.Lines().LineCount(); ++i) {
    const orvel::TDisplayLine shown = document.DisplayColumns(i, first, count);
    for (const orvel::TMark& mark : shown.Marks) Check(mark.From >= shown.FirstColumn && mark.To <= shown.EndColumn() + 1);
  }
  return 0;
}
