// The viewer's reading of large and growing files: the compact line index,
// the file read while another program appends to it, and the index built on
// a worker thread.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "manager/FileLines.h"
#include "manager/LineBreakFinder.h"
#include "manager/LineIndex.h"
#include "manager/TextCopy.h"
#include "manager/TextDocument.h"
#include "platform/Files.h"
#include "platform/SharedReadFile.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

struct TShownLine {
  std::string Text;
  bool PageBreak;
  bool operator==(const TShownLine&) const = default;
};

std::vector<TShownLine> LinesOf(const TLineIndex& index, const IByteSource& source, std::string_view bytes) {
  std::vector<TShownLine> lines;
  for (std::uint64_t i = 0; i < index.LineCount(); ++i) {
    const TLineSpan span = index.Line(source, i);
    lines.push_back({std::string(bytes.substr(span.Start, span.Length)), span.PageBreak});
  }
  return lines;
}

TLineIndex IndexInPieces(std::string_view bytes, std::size_t piece) {
  TLineIndex index;
  for (std::size_t at = 0; at < bytes.size(); at += piece) index.Add(bytes.substr(at, piece));
  return index;
}

// Each break byte at every place of a chunk and of the tail after the last
// chunk, among bytes of every value, is found where a byte-by-byte look
// finds it.
TEST(LineBreakFinder, FindsTheFirstBreakWhereverItLies) {
  std::string filler;
  for (int byte = 0; byte < 256; ++byte)
    if (byte != '\r' && byte != '\n' && byte != '\f') filler += static_cast<char>(byte);
  for (const char wanted : {'\r', '\n', '\f'})
    for (std::size_t place = 0; place < 40; ++place)
      for (const std::size_t from : {std::size_t{0}, std::size_t{3}, std::size_t{17}}) {
        std::string bytes = filler.substr(place % 7, 20) + filler.substr(200 + place % 7, 20);
        bytes[place] = wanted;
        bytes += "\n";
        const std::size_t expected = from <= place ? place : bytes.size() - 1;
        EXPECT_EQ(FindLineBreak(bytes, from), expected) << int(wanted) << " at " << place << " from " << from;
        EXPECT_EQ(FindLineFeed(bytes, from), wanted == '\n' && from <= place ? place : bytes.size() - 1);
      }
  EXPECT_EQ(FindLineBreak(filler, 0), filler.size());
  EXPECT_EQ(FindLineBreak(filler, filler.size()), filler.size());
}

TEST(LineIndex, SplitsAtEveryKindOfBreakHoweverTheBytesArrive) {
  struct {
    std::string bytes;
    std::vector<TShownLine> lines;
  } const cases[] = {
      {"", {}},
      {"a", {{"a", false}}},
      {"a\r\nb\rc\nd", {{"a", false}, {"b", false}, {"c", false}, {"d", false}}},
      {"a\r\n", {{"a", false}}},
      {"\r\r\n\n", {{"", false}, {"", false}}},
      {"\n\r", {{"", false}, {"", false}}},
      // A run of CRs that an LF ends is one line end; CRs without one end a line each.
      {"a\r\r\nb\r\r\r\r\nc", {{"a", false}, {"b", false}, {"c", false}}},
      {"a\r\rb\r\r", {{"a", false}, {"", false}, {"b", false}, {"", false}}},
      {"a\r\r\n\r\rb", {{"a", false}, {"", false}, {"", false}, {"b", false}}},
      {"a\r\n\r\r\n", {{"a", false}, {"", false}}},
      {"p1\f\r\np2\fp3\f\n\fx", {{"p1", true}, {"p2", true}, {"p3", true}, {"", true}, {"x", false}}},
      {"a\f\rb", {{"a", true}, {"b", false}}},
      {"a\f\r\r\nb", {{"a", true}, {"b", false}}},
      {"a\f\r\rb", {{"a", true}, {"", false}, {"b", false}}},
  };
  for (const auto& c : cases)
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1000}}) {
      SCOPED_TRACE(testing::PrintToString(c.bytes) + " in pieces of " + std::to_string(piece));
      const TLineIndex index = IndexInPieces(c.bytes, piece);
      const TMemoryBytes source(c.bytes);
      EXPECT_EQ(LinesOf(index, source, c.bytes), c.lines);
      // Every byte, breaks included, belongs to the line it is in or ends.
      for (std::uint64_t line = 0; line < index.LineCount(); ++line) {
        const std::uint64_t start = index.LineStart(source, line);
        const std::uint64_t next = line + 1 < index.LineCount() ? index.LineStart(source, line + 1) : c.bytes.size();
        for (std::uint64_t offset = start; offset < next; ++offset) EXPECT_EQ(index.LineOf(source, offset), line);
      }
    }
}

// The longest line's characters in UTF-8, the scroll range before any line
// is measured: a byte that belongs to no character shows in a column of
// its own, so a line of stray bytes is as wide as it is long; a line of
// characters as wide as its characters; never wider than it shows.
TEST(LineIndex, CountsTheCharactersOfTheLongestLineAsTheyShowInUtf8) {
  const std::string polish = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85";
  struct {
    std::string line;
    bool exact;
  } const cases[] = {
      {std::string(100, '\x91'), true},
      {std::string(40, '\xBF') + polish + std::string(37, '\x80'), true},
      {polish + polish, true},
      // A lead byte followed by too many continuations; a cut character and an emoji.
      {"\xC3\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9", false},
      {"\xE2\x80\x91\x91\x91\x91\x91\x91\xF0\x9F\x98\x80", false},
  };
  const TLineLayout layout(65001);
  for (const auto& c : cases)
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{17}, std::size_t{1000}}) {
      SCOPED_TRACE(testing::PrintToString(c.line) + " in pieces of " + std::to_string(piece));
      const TColumn width = layout.Width(c.line, false);
      // Longest while the line is open, and once it has ended.
      for (const std::string& bytes : {"ab\r\n" + c.line, "ab\r\n" + c.line + "\r\nxy"}) {
        const TLineIndex index = IndexInPieces(bytes, piece);
        if (c.exact)
          EXPECT_EQ(index.LongestLineChars(), width);
        else
          EXPECT_LE(index.LongestLineChars(), width);
        EXPECT_GE(index.LongestLineChars(), 2u);
      }
    }
}

// Lines of every length, some far longer than the spacing of the marks, as
// a hostile printout would hold them.
TEST(LineIndex, FindsEveryLineOfALargeTextFromFewMarks) {
  std::mt19937 random(7);
  std::string bytes;
  std::vector<std::uint64_t> starts;
  std::uint64_t longest = 0;
  for (int line = 0; line < 20000; ++line) {
    starts.push_back(bytes.size());
    // An empty line after a CR or a form feed would join its break to theirs.
    const bool joins = !bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\f');
    const std::size_t length = random() % 500 == 0 ? 150000 + random() % 100000 : random() % 80 + (joins ? 1 : 0);
    longest = std::max<std::uint64_t>(longest, length);
    bytes.append(length, static_cast<char>('a' + line % 26));
    const auto shape = random() % 400;
    if (shape == 0) {
      // A long run of CRs that an LF ends: one line end.
      bytes.append(70000 + random() % 100000, '\r');
      bytes += '\n';
    } else if (shape == 1) {
      // A long run of CRs without one: a line end each, empty lines after the first.
      const std::size_t run = 100 + random() % 20000;
      for (std::size_t cr = 1; cr < run; ++cr) starts.push_back(bytes.size() + cr);
      bytes.append(run, '\r');
    } else {
      bytes += std::vector<std::string>{"\r\n", "\n", "\r", "\f"}[random() % 4];
    }
  }
  const TLineIndex index = IndexInPieces(bytes, 100003);
  const TMemoryBytes source(bytes);
  ASSERT_EQ(index.LineCount(), starts.size());
  EXPECT_EQ(index.LongestLine(), longest);
  EXPECT_LT(index.MarkCount(), starts.size() / 64 + bytes.size() / (64 * 1024) * 2 + 100);
  for (std::uint64_t line = 0; line < starts.size(); ++line) ASSERT_EQ(index.LineStart(source, line), starts[line]);
  // A walk from any line finds the lines that follow as the lookups do.
  for (const std::uint64_t from : {std::uint64_t{0}, starts.size() / 3, starts.size() - 70}) {
    TLineWalker walker(source, starts[from], index.End());
    for (std::uint64_t line = from; line < std::min<std::uint64_t>(starts.size(), from + 300000); ++line) {
      const TLineSpan walked = walker.Next();
      const TLineSpan looked = index.Line(source, line);
      ASSERT_EQ(walked.Start, looked.Start) << line;
      ASSERT_EQ(walked.Length, looked.Length) << line;
      ASSERT_EQ(walked.PageBreak, looked.PageBreak) << line;
    }
  }
  for (int probe = 0; probe < 2000; ++probe) {
    const std::uint64_t offset = random() % bytes.size();
    const auto line = static_cast<std::uint64_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin() - 1);
    ASSERT_EQ(index.LineOf(source, offset), line) << offset;
  }
}

// Floods of LFs, form feeds and CRs across blocks, passed a run at a time
// in pieces of any size, end as many lines where the walk line by line
// ends them.
TEST(LineWalker, PassesRunsOfEmptyLinesAsTheWalkLineByLineDoes) {
  std::mt19937 random(11);
  std::string bytes;
  while (bytes.size() < 3 * IByteSource::kBlockSize) {
    const std::size_t run = random() % 16 == 0 ? random() % 70000 : random() % 5;
    switch (random() % 6) {
      case 0: bytes.append(run, '\n'); break;
      case 1: bytes.append(run, '\f'); break;
      case 2: bytes.append(run, '\r'); break;
      case 3: bytes += "\f\n"; break;
      case 4: bytes += "\f\r\r\n"; break;
      default: bytes += "ab"; break;
    }
  }
  const TLineIndex index = IndexInPieces(bytes, 100003);
  const TMemoryBytes source(bytes);
  TLineWalker byLine(source, 0, index.End());
  std::vector<TLineSpan> lines;
  for (std::uint64_t line = 0; line < index.LineCount(); ++line) lines.push_back(byLine.Next());
  TLineWalker byRun(source, 0, index.End());
  for (std::size_t line = 0; line < lines.size();) {
    const std::uint64_t empty = byRun.EmptyLines(random() % 3 == 0 ? random() % 7 : random() % 500000);
    for (std::uint64_t i = 0; i < empty; ++i, ++line) ASSERT_EQ(lines.at(line).Length, 0u) << line;
    if (line == lines.size()) break;
    ASSERT_EQ(byRun.Offset(), lines[line].Start) << line;
    const TLineSpan span = byRun.Next();
    ASSERT_EQ(span.Start, lines[line].Start) << line;
    ASSERT_EQ(span.Length, lines[line].Length) << line;
    ASSERT_EQ(span.PageBreak, lines[line].PageBreak) << line;
    ++line;
  }
  EXPECT_EQ(byRun.Offset(), byLine.Offset());
}

class FileLines : public testing::Test {
 protected:
  std::shared_ptr<const platform::SharedReadFile> Open() {
    return std::make_shared<const platform::SharedReadFile>(platform::SharedReadFile::Open(path_));
  }
  void Append(const std::string& bytes) { std::ofstream(path_, std::ios::binary | std::ios::app) << bytes; }

  // Indexes the file's bytes up to its size now, on the worker, from where
  // index has come.
  static void IndexToEnd(const std::shared_ptr<const platform::SharedReadFile>& file, TLineIndex& index) {
    TLineIndexer indexer(file, index.State(), file->Size());
    while (!indexer.TakeInto(index)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    indexer.TakeInto(index);
  }

  TempDir dir_;
  const std::string path_ = dir_.File("06000.mon");
};

TEST_F(FileLines, ReadsWhatIsAppendedWhileTheFileIsOpen) {
  Append("first\r\nsecond");
  const auto file = Open();
  TLineIndex index;
  IndexToEnd(file, index);
  TFileBytes bytes(file);
  ASSERT_EQ(index.LineCount(), 2u);

  // The last line goes on and another follows: only the new bytes are read.
  Append(" line\r\nthird\r\n");
  bytes.ForgetFrom(index.End());
  IndexToEnd(file, index);
  ASSERT_EQ(index.LineCount(), 3u);
  const TLineSpan second = index.Line(bytes, 1);
  EXPECT_EQ(std::string(bytes.Block(0).substr(second.Start, second.Length)), "second line");
  EXPECT_EQ(index.End(), file->Size());

  // A file emptied while open shows so in its size; a worker reading it
  // ends without error at what it could read.
  std::ofstream(path_, std::ios::binary | std::ios::trunc).flush();
  EXPECT_EQ(file->Size(), 0u);
  TLineIndex fresh;
  TLineIndexer indexer(file, fresh.State(), 1 << 20);
  while (!indexer.TakeInto(fresh)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(fresh.LineCount(), 0u);
}

// Runs of CRs split across the worker's reads and the blocks read for
// lookups; the CRs at the end count as lines of their own until an LF
// comes after them.
TEST_F(FileLines, TellsRunsOfCrsApartAcrossReadsAndAsTheyGrow) {
  const std::string head(IByteSource::kBlockSize - 1, 'h');
  const std::string middle((1 << 20) - head.size() - 3 - 2, 'm');
  Append(head + "\r\r\n" + middle + "\r\r\r\rtail\r\r");
  const auto file = Open();
  TLineIndex index;
  IndexToEnd(file, index);
  TFileBytes bytes(file);
  ASSERT_EQ(index.LineCount(), 7u);
  const std::string all(head + "\r\r\n" + middle + "\r\r\r\rtail\r\r");
  EXPECT_EQ(LinesOf(index, bytes, all),
            (std::vector<TShownLine>{{head, false}, {middle, false}, {"", false}, {"", false}, {"", false},
                                     {"tail", false}, {"", false}}));
  EXPECT_EQ(index.LineOf(bytes, head.size() + 1), 0u);
  EXPECT_EQ(index.LineOf(bytes, all.size() - 1), 6u);

  Append("\r\n");
  bytes.ForgetFrom(index.End());
  IndexToEnd(file, index);
  EXPECT_EQ(index.LineCount(), 6u);
  EXPECT_EQ(index.LineOf(bytes, all.size() - 1), 5u);
}

// A copy of a file's lines on its worker, read through blocks of its own
// while the window's thread goes on reading the same file: the text a copy
// at once gives; a count past the longest allowed stops there; destroying
// the copy stops it.
TEST_F(FileLines, ACopyOnItsWorkerWritesTheSelectedTextOrStopsEarly) {
  std::string bytes;
  for (int i = 0; bytes.size() < (1u << 20); ++i) {
    bytes += "line " + std::to_string(i) + (i % 2 ? "\r\r\n" : "\r\r");
    // Floods of empty lines, passed a run at a time.
    if (i % 50 == 0) bytes.append(static_cast<std::size_t>(i % 7) * 3000, "\n\f\r"[i % 3]);
  }
  Append(bytes);
  TTextDocument document;
  document.AssignFile(Open());
  document.GrowingLines().IndexTo(bytes.size());
  TTextSelection selection;
  selection.Select({1, 2}, {document.Lines().LineCount() - 1, 3});
  const std::u16string wanted = selection.Text(document, u"\n");

  TSelectionCopy copy(document, selection, u"\n", 10'000'000);
  while (copy.Phase() == TSelectionCopy::TPhase::Counting) document.DisplayLine(7);
  ASSERT_EQ(copy.Phase(), TSelectionCopy::TPhase::Counted);
  ASSERT_EQ(copy.Length(), wanted.size());
  std::u16string text(copy.Length(), u'?');
  copy.Write(text);
  while (copy.Phase() == TSelectionCopy::TPhase::Writing) document.DisplayLine(7);
  ASSERT_EQ(copy.Phase(), TSelectionCopy::TPhase::Written);
  EXPECT_TRUE(text == wanted);

  TSelectionCopy tooLarge(document, selection, u"\n", 1000);
  while (tooLarge.Phase() == TSelectionCopy::TPhase::Counting) std::this_thread::yield();
  EXPECT_EQ(tooLarge.Phase(), TSelectionCopy::TPhase::TooLarge);
  EXPECT_LT(tooLarge.Done(), tooLarge.Size()) << "not measured to its end";

  const auto stopped = std::make_unique<TSelectionCopy>(document, selection, u"\n", 10'000'000);
}

// A long line of a file is measured on a worker while the window's thread
// goes on laying out the line's start; its look changed twice and the line
// grown by the service while it is measured, the width measured is the
// whole line's in the look shown.
TEST_F(FileLines, ALongLineIsMeasuredOnAWorkerAsItGrowsAndItsLookChanges) {
  std::string line;
  while (line.size() < 6 * TTextDocument::kMeasuredAtOnce) line += "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \x1B" "0\t";
  Append(line);
  const auto file = Open();
  TTextDocument document;
  document.SetCodePage(65001);
  document.AssignFile(file);
  document.GrowingLines().IndexTo(file->Size());
  const auto measure = [&] {
    while (document.Measuring()) {
      EXPECT_FALSE(document.DisplayColumns(0, 0, 20).Unmeasured);
      document.TakeMeasured();
    }
  };
  const TDisplayLine far = document.DisplayColumns(0, line.size(), 20);
  EXPECT_TRUE(far.Unmeasured);
  EXPECT_TRUE(far.Text.empty());
  EXPECT_FALSE(document.KnownWidth(0).Whole);
  for (const bool tokens : {true, false}) document.SetEscTokens(tokens);
  EXPECT_FALSE(document.Measuring());
  document.KnownWidth(0);
  Append(line + "END");
  document.GrowingLines().IndexTo(file->Size());
  measure();
  const std::string whole = line + line + "END";
  const TLineLayout layout(65001);
  const TColumn width = layout.Width(whole, false);
  EXPECT_TRUE(document.KnownWidth(0).Whole);
  EXPECT_EQ(document.KnownWidth(0).Columns, width);
  EXPECT_EQ(Utf8Of(document.DisplayColumns(0, width - 3, 20).Text), "END");
}

TEST_F(FileLines, TellsAReplacedFileFromTheOneOpen) {
  Append("old\r\n");
  const auto file = Open();
  const std::uint64_t identity = file->Identity();
  platform::RenameReplacing(path_, path_ + ".old");
  Append("new\r\n");
  EXPECT_NE(Open()->Identity(), identity);
  EXPECT_EQ(file->Identity(), identity);
}

TEST_F(FileLines, MapsTheBytesWrittenSoFar) {
  Append("mapped\r\n");
  const auto file = Open();
  const auto mapping = file->Map(file->Size());
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(std::string_view(mapping->Data(), mapping->Size()), "mapped\r\n");
  EXPECT_EQ(file->Map(0), nullptr);
}

TEST_F(FileLines, OpeningAMissingFileFailsWithItsCode) {
  try {
    platform::SharedReadFile::Open(dir_.File("missing.mon"));
    FAIL();
  } catch (const platform::FileError& error) {
    EXPECT_EQ(error.Code(), platform::kFileNotFound);
  }
}

// A file of five gigabytes costs no disk: all but its first and last lines
// are a hole, which reads as one long line of zeros.
TEST_F(FileLines, ShowsTheEndOfAFileLargerThanFourGigabytes) {
  constexpr std::uint64_t kHole = 5ull << 30;
  Append("head\r\n");
  std::filesystem::resize_file(path_, kHole);
  Append("\r\nlast line\r\n");
  const auto file = Open();
  TLineIndex index;
  IndexToEnd(file, index);
  TFileBytes bytes(file);
  ASSERT_EQ(index.LineCount(), 3u);
  EXPECT_EQ(index.LongestLine(), kHole - 6);
  const TLineSpan last = index.Line(bytes, 2);
  EXPECT_EQ(last.Start, kHole + 2);
  EXPECT_EQ(index.LineOf(bytes, kHole + 5), 2u);
  EXPECT_EQ(index.LineOf(bytes, kHole - 1), 1u);
  std::string text(last.Length, '\0');
  file->ReadAt(last.Start, text.data(), text.size());
  EXPECT_EQ(text, "last line");
  if (const auto mapping = file->Map(file->Size())) {
    EXPECT_EQ(std::string_view(mapping->Data() + kHole + 2, 9), "last line");
  }
}

// The bytes of a line read for a scan, counted.
class TCountedLine final : public ILineBytes {
 public:
  explicit TCountedLine(const ILineBytes& line) : line_(line) {}
  std::size_t Size() const override { return line_.Size(); }
  std::string_view Read(std::size_t offset, std::size_t length) const override {
    const std::string_view piece = line_.Read(offset, length);
    BytesRead += piece.size();
    return piece;
  }
  std::size_t ZerosFrom(std::size_t offset) const override { return line_.ZerosFrom(offset); }
  mutable std::size_t BytesRead = 0;

 private:
  const ILineBytes& line_;
};

// A single line of five gigabytes (a hole, costing no disk) shows to its
// end at 64-bit offsets, its end found and marked, and a scan reads only
// the bytes from the checkpoint before what it looks at.
TEST_F(FileLines, ALineOfFiveGigabytesShowsToItsEnd) {
  constexpr std::uint64_t kHole = 5ull << 30;
  const std::string marker = "the end of the line";
  Append("");
  std::filesystem::resize_file(path_, kHole);
  Append(marker);
  const auto file = Open();
  TTextDocument document;
  document.AssignFile(file);
  document.GrowingLines().IndexTo(file->Size());
  ASSERT_EQ(document.Lines().LineCount(), 1u);

  const TColumn width = document.LineWidth(0);
  ASSERT_EQ(width, kHole + marker.size());
  document.SetSearch(TTextSearch(u"line", document.Layout(), true));
  const TDisplayLine end = document.DisplayColumns(0, width - marker.size(), 100);
  EXPECT_EQ(Utf8Of(end.Text), marker);
  EXPECT_EQ(end.FirstByte(), kHole);
  EXPECT_EQ(end.Marks, (std::vector<TMark>{{width - 4, width, TMarkKind::Match}}));
  EXPECT_EQ(Utf8Of(document.DisplayColumns(0, kHole - 2, 5).Text), "\u2400\u2400the");
  EXPECT_EQ(document.OffsetAt(0, width - 4), kHole + marker.size() - 4);
  EXPECT_EQ(document.ColumnOf(kHole + 4), kHole + 4);

  const TLineBytes bytes(document.Lines().Source(), document.Lines().Span(0));
  const TCountedLine line(bytes);
  // Any byte of the hole starts a unit at its own column.
  TLineCheckpoints checkpoints;
  checkpoints.Add({kHole / 2, kHole / 2});
  checkpoints.Add({kHole, kHole});
  EXPECT_EQ(document.Layout().ColumnOf(line, false, line.Size(), &checkpoints), width);
  EXPECT_EQ(Utf8Of(document.Layout().Layout(line, false, width - 3, 10, &checkpoints).Text), "ine");
  EXPECT_EQ(Utf8Of(document.Layout().Layout(line, false, kHole / 2, 1, &checkpoints).Text), "\u2400");
  EXPECT_LT(line.BytesRead, std::size_t{1} << 20);
}

// A file cut short while shown (until the viewer reads it anew) neither
// hangs a scan that waits for bytes that will not come nor makes it read
// ever more of them, with or without checkpoints of an earlier scan.
TEST_F(FileLines, ALineCutShortWhileShownStillShowsAtOnce) {
  for (const bool measuredBefore : {false, true}) {
    for (const bool tokens : {false, true}) {
      // Longer than the blocks a file's reader keeps.
      std::ofstream(path_, std::ios::binary | std::ios::trunc) << "\x1B*b100W" + std::string(8 << 20, 'x') + "\tend";
      const auto file = Open();
      TTextDocument document;
      document.SetEscTokens(tokens);
      document.AssignFile(file);
      document.GrowingLines().IndexTo(file->Size());
      if (measuredBefore) {
        ASSERT_GT(document.LineWidth(0), 8000000u);
      }
      std::filesystem::resize_file(path_, 100000);
      EXPECT_LE(document.DisplayColumns(0, 8000000, 20).Text.size(), 20u);
      EXPECT_LE(document.LineWidth(0), 8400000u);
      EXPECT_LE(document.OffsetAt(0, 8000000), 8400000u);
      EXPECT_LE(document.ColumnOf(8000000), 8000000u);
    }
  }
}

}  // namespace
}  // namespace orvel::test
