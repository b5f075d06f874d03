// The viewer's toolkit-free parts: how lines show (code pages, tabs,
// escape tokens), the search over a file's bytes, the job index and the
// settings file.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "manager/FormPlacement.h"
#include "manager/JobIndex.h"
#include "manager/JobTable.h"
#include "manager/TextDocument.h"
#include "manager/TextLayout.h"
#include "manager/TextSearch.h"
#include "platform/CodePage.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

std::string Utf8(const std::u16string& text) { return Utf8Of(text); }

TEST(LineLayout, DecodesEachCodePageAndKeepsControlBytesVisible) {
  struct {
    int codePage;
    std::string bytes;
    std::u16string shown;
  } const cases[] = {
      {1250, "\xB9\xB3\x9C", u"ąłś"},
      {852, "\xA5\x88\x98", u"ąłś"},
      {437, "\x82\x9B\xE1", u"é¢ß"},
      {28592, "\xB1\xB3\xB6", u"ąłś"},
      {65001, "\xC4\x85\xC5\x82 \xE2\x82\xAC \xF0\x9F\x98\x80", u"ął € \U0001F600"},
      {65001, "a\xC4" "b\xFF\xE2\x82", u"a\uFFFDb\uFFFD\uFFFD\uFFFD"},  // broken sequences
      {1250, std::string("\0\x1B\x7F", 3), u"\u2400\u241B\u2421"},
      {65001, std::string("\0\x1B", 2), u"\u2400\u241B"},
  };
  for (const auto& c : cases) {
    const TDisplayLine shown = TLineLayout(c.codePage).Layout(c.bytes, false);
    EXPECT_EQ(Utf8(shown.Text), Utf8(c.shown)) << c.codePage << " " << testing::PrintToString(c.bytes);
    EXPECT_EQ(shown.ColumnOf(c.bytes.size()), shown.Text.size());
  }
  // A limited layout stops at the limit, however long the line.
  const TDisplayLine cut = TLineLayout(1250).Layout(std::string(1 << 20, 'x') + "\t", false, 0, 10);
  EXPECT_EQ(cut.Text, std::u16string(10, u'x'));
  EXPECT_EQ(cut.EndByte(), 10u);
  EXPECT_EQ(cut.ColumnOf(5000), 10u);
  // Every byte of a UTF-8 character shows where the character does.
  const TDisplayLine utf8 = TLineLayout(65001).Layout("a\xC4\x85z", false);
  EXPECT_EQ(utf8.Units, (std::vector<TUnitStart>{{0, 0}, {1, 1}, {3, 2}, {4, 3}}));
  EXPECT_EQ(utf8.ColumnOf(2), 1u);
}

TEST(LineLayout, TabsStopEveryEightColumnsAndEscapeSequencesBecomeTokens) {
  struct {
    std::string bytes;
    bool tokens;
    std::u16string shown;
  } const cases[] = {
      {"a\tb", false, u"a       b"},
      {"12345678\tx\t\ty", false, u"12345678        x               y"},
      {"\x1B@text", false, u"\u241B@text"},
      {"\x1B@text", true, u"\u2039ESC @\u203Atext"},
      {"\x1B" "E\x1Bx\x01" "Q", true, u"\u2039ESC E\u203A\u2039ESC x 1\u203AQ"},
      {"\x1B!0A", true, u"\u2039ESC ! 48\u203AA"},
      {"\x1B(s10H\x1B&l0OX", true, u"\u2039ESC (s10H\u203A\u2039ESC &l0O\u203AX"},
      {"\x1B*b3WabcZ", true, u"\u2039ESC *b3W +3\u203AZ"},                          // PCL raster data
      {std::string("\x1B*\x21\x02\x00" "123456Z", 12), true, u"\u2039ESC * 33 2 0 +6\u203AZ"},  // image data
      {"\x1B", true, u"\u241B"},                                                    // nothing after it
      {std::string("\x1BK\x05\x00" "ab", 6), true, u"\u2039ESC K 5 0 +2\u203A"},                 // cut off by the line's end
      {"\t\x1B@\t|", true, u"        \u2039ESC @\u203A |"},
  };
  for (const auto& c : cases) {
    const TDisplayLine shown = TLineLayout(1250).Layout(c.bytes, c.tokens);
    EXPECT_EQ(Utf8(shown.Text), Utf8(c.shown)) << testing::PrintToString(c.bytes);
  }
  const TDisplayLine shown = TLineLayout(1250).Layout("a\x1Bx\x01" "b", true);
  EXPECT_EQ(shown.Units, (std::vector<TUnitStart>{{0, 0}, {1, 1}, {4, 10}, {5, 11}}));
  EXPECT_EQ(shown.Marks, (std::vector<TMark>{{1, 10, TMarkKind::EscToken}}));
}

// A count is digits only: a sign, a point or an overflow counts nothing and
// the bytes after the command show as text. A count beyond the line takes
// the rest of the line and no more. Every token takes at least one byte and
// ends inside the line.
TEST(LineLayout, HostileEscapeSequencesEndWithinTheLine) {
  struct {
    std::string bytes;
    std::u16string shown;
  } const cases[] = {
      {"\x41\x1b\x2a\x62\x2d\x36\x57\x42\x43\x44", u"A\u2039ESC *b-6W\u203ABCD"},
      {"\x1B*b-1WXYZ", u"\u2039ESC *b-1W\u203AXYZ"},
      {"\x1B*b99999999999999999999WQ", u"\u2039ESC *b99999999999999999999W\u203AQ"},
      {"\x1B*b-7W and the rest", u"\u2039ESC *b-7W\u203A and the rest"},
      {"\x1B*b+2Wab", u"\u2039ESC *b+2W\u203Aab"},
      {"\x1B*b1.5Wab", u"\u2039ESC *b1.5W\u203Aab"},
      {"\x1B*bWab", u"\u2039ESC *bW\u203Aab"},
      {"\x1B*b18446744073709551615Wab", u"\u2039ESC *b18446744073709551615W +2\u203A"},
      {"\x1B*b104857600Wxy", u"\u2039ESC *b104857600W +2\u203A"},
      {"\x1B&l0", u"\u2039ESC &l0\u203A"},
      {std::string("\x1B*\x48\xFF\xFF" "ab", 7), u"\u2039ESC * 72 255 255 +2\u203A"},
      {"\x1B\x1B\x1B", u"\u2039ESC 27\u203A\u241B"},
      {"\x1B" "B\x01\x02", u"\u2039ESC B 1 2\u203A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8(TLineLayout(1250).Layout(c.bytes, true).Text), Utf8(c.shown)) << testing::PrintToString(c.bytes);
    for (std::size_t at = 0; at < c.bytes.size(); ++at) {
      const std::size_t length = EscSequenceLength(std::string_view(c.bytes).substr(at));
      EXPECT_GE(length, 1u);
      EXPECT_LE(length, c.bytes.size() - at);
    }
  }
}

// Lines that exercise every kind of unit; any window of their columns is
// the same part of the whole line's text, and the scans agree with the
// whole layout on every byte and every column.
TEST(LineLayout, WindowsAndScansAgreeWithTheWholeLine) {
  const std::string lines[] = {
      "ab\tc\t\t\tde\x1B\x1B\x1B\x1B\x1B" "B\x01\x02\x00" "f\x1B*b2Wxyz\x1B(s10H\x1B",
      "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tx\x1B\x1B\x1B\x1B\x1B\x1B\x1B\x1B\x1B\x1B\x1B\x1B\x1B\x1B\x1B\x1B\x1B",
      "z\xC4\x85\xF0\x9F\x98\x80\xE2\x82\tq\x80\x1B@",
      std::string("\x1B" "D\x08\x10\x18\x20\x28\x30\xFF\x00\x1BK\x03\x00" "abcdef", 21),
  };
  for (const int codePage : {1250, 65001}) {
    const TLineLayout layout(codePage);
    for (const std::string& line : lines) {
      for (const bool tokens : {false, true}) {
        const TDisplayLine whole = layout.Layout(line, tokens);
        const TColumn width = whole.Text.size();
        ASSERT_EQ(layout.Width(line, tokens), width);
        for (TColumn first = 0; first <= width + 1; ++first)
          for (TColumn count : {TColumn{1}, TColumn{3}, TColumn{17}}) {
            const TDisplayLine window = layout.Layout(line, tokens, first, count);
            const std::u16string expected = first < width ? whole.Text.substr(first, count) : u"";
            ASSERT_EQ(Utf8(window.Text), Utf8(expected)) << codePage << tokens << " " << first << "+" << count;
            EXPECT_EQ(window.FirstColumn, std::min(first, width));
            if (first < width) {
              EXPECT_EQ(layout.OffsetAt(line, tokens, first), window.FirstByte());
            }
          }
        for (std::size_t byte = 0; byte <= line.size(); ++byte)
          ASSERT_EQ(layout.ColumnOf(line, tokens, byte), whole.ColumnOf(byte)) << codePage << tokens << " " << byte;
      }
    }
  }
}

// Far right in a line of tens of megabytes, and inside a token of as many,
// a window holds what the screen shows and no more.
TEST(LineLayout, AWindowFarRightInAHugeLineIsCutToItsColumns) {
  const std::size_t size = 20 << 20;
  const TLineLayout layout(1250);
  const std::string tabs(size, '\t');
  const TDisplayLine tabWindow = layout.Layout(tabs, false, 8 * size - 5, 100);
  EXPECT_EQ(tabWindow.Text, std::u16string(5, u' '));
  EXPECT_EQ(tabWindow.FirstByte(), size - 1);

  const std::string stops = "\x1B" "B" + std::string(size, 'x');  // tab stops without their NUL
  const TColumn stopsWidth = layout.Width(stops, true);
  EXPECT_EQ(stopsWidth, 4 + 2 + 4 * TColumn{size} + 1);
  const TDisplayLine start = layout.Layout(stops, true, 0, 10);
  EXPECT_EQ(Utf8(start.Text), Utf8(u"\u2039ESC B 120"));
  EXPECT_EQ(start.Marks, (std::vector<TMark>{{0, 10, TMarkKind::EscToken}}));
  EXPECT_EQ(Utf8(layout.Layout(stops, true, stopsWidth - 5, 100).Text), Utf8(u" 120\u203A"));

  const std::string raster = "\x1B*b" + std::to_string(size) + "W" + std::string(size, '\x1B');
  EXPECT_EQ(Utf8(layout.Layout(raster, true, 5, 100).Text), Utf8(u"*b20971520W +20971520\u203A"));
  const std::string escapes(size + 1, '\x1B');
  EXPECT_EQ(layout.Width(escapes, true), 8 * TColumn{size / 2} + 1);
  EXPECT_EQ(Utf8(layout.Layout(escapes, true, 8 * TColumn{size / 2} - 3, 100).Text), Utf8(u"27\u203A\u241B"));
}

// A line read in pieces, counting the bytes a scan reads.
class TCountedLine final : public ILineBytes {
 public:
  explicit TCountedLine(std::string_view line) : line_(line) {}
  std::size_t Size() const override { return line_.Size(); }
  std::string_view Read(std::size_t offset, std::size_t length) const override {
    const std::string_view piece = line_.Read(offset, length);
    BytesRead += piece.size();
    return piece;
  }
  mutable std::size_t BytesRead = 0;

 private:
  TLineBytesInMemory line_;
};

// Lines of every kind of unit, long enough to hold many checkpoints: a
// window laid out from the checkpoints that a first scan left is the same
// part of the whole line, reads only bytes near it, and the scans from
// checkpoints agree with the whole layout on columns and bytes.
TEST(LineLayout, WindowsFromCheckpointsAgreeWithTheWholeLine) {
  constexpr std::size_t kSize = 8 * TLineCheckpoints::kSpacing;
  const auto repeat = [](std::string_view start, const std::vector<std::string_view>& pieces) {
    std::string line(start);
    while (line.size() < kSize)
      for (const std::string_view piece : pieces) line.append(piece);
    return line;
  };
  const std::string raster = "\x1B*b70000W" + std::string(70000, '\x1B');
  const std::string longStops = std::string("\x1B" "B") + std::string(20000, '\x07');  // tab stops up to a NUL
  const struct {
    const char* name;
    std::string line;
  } shapes[] = {
      {"plain", repeat("", {"The quick brown fox. "})},
      {"tabs", repeat("", {"a\tbc\t\t\tdefghij\t"})},
      {"UTF-8 across every boundary", repeat("x", {"\xC4\x85\xF0\x9F\x98\x80z\xE2\x82\xAC"})},
      {"UTF-8 cut and stray among tabs and tokens",
       repeat("", {"Za\xC5\xBC\xC3\xB3\xC5\x82", "\x91\x91", "\xE2\x82", "\t", "\x1B" "0", "\xF0\x9F\x98", "\xC5"})},
      {"runs of short escape sequences",
       repeat("", {"\x1B" "0\x1B" "0\x1B\x07\x1B" "@\x1B\xC5", "x\x1B", "\x1B" "0\x1B" "A\x05\x1B" "0\x1B(s1H\x1B" "0"})},
      {"runs of stray UTF-8 bytes", repeat("", {std::string(37, '\x91'), "\xC5\xBC", std::string(20, '\xBF'), "a\xE2\x82"})},
      {"tokens across checkpoints", repeat("", {"ab", raster, "cd\x1B(s10H", longStops, std::string_view("\0", 1), "\tq"})},
      {"ESC ESC pairs", repeat("", {std::string(9999, '\x1B'), "x"})},
  };
  for (const int codePage : {1250, 65001}) {
    const TLineLayout layout(codePage);
    for (const auto& shape : shapes) {
      for (const bool tokens : {false, true}) {
        const TDisplayLine whole = layout.Layout(shape.line, tokens);
        const TColumn width = whole.Text.size();
        for (const std::size_t spacing : {std::size_t{4093}, TLineCheckpoints::kSpacing}) {
          SCOPED_TRACE(std::string(shape.name) + " " + std::to_string(codePage) + (tokens ? " tokens" : "") +
                       " spacing " + std::to_string(spacing));
          TLineCheckpoints checkpoints(spacing);
          const TCountedLine line(shape.line);
          ASSERT_EQ(layout.ColumnOf(line, tokens, line.Size(), &checkpoints), width);
          for (TColumn first = 0; first <= width + 1; first += width / 23 + 1) {
            for (const TColumn at : {first, checkpoints.AtColumn(first).Column, checkpoints.AtColumn(first).Column + 1}) {
              line.BytesRead = 0;
              const TDisplayLine window = layout.Layout(line, tokens, at, 40, &checkpoints);
              ASSERT_EQ(Utf8(window.Text), Utf8(at < width ? whole.Text.substr(at, 40) : u"")) << at;
              EXPECT_LE(line.BytesRead, 4 * (spacing + longStops.size()) + raster.size()) << at;
              if (at < width) {
                EXPECT_EQ(whole.ColumnOf(window.FirstByte()), window.Units.front().Column) << at;
                EXPECT_EQ(layout.OffsetAt(line, tokens, at, &checkpoints), window.FirstByte()) << at;
              }
            }
          }
          for (std::size_t byte = 0; byte <= shape.line.size(); byte += shape.line.size() / 89 + 1)
            ASSERT_EQ(layout.ColumnOf(line, tokens, byte, &checkpoints), whole.ColumnOf(byte)) << byte;

          // Checkpoints found while the line was shorter (its end cutting a
          // unit) that outlive its growth still hold.
          const std::string_view start = std::string_view(shape.line).substr(0, shape.line.size() * 2 / 3 + 1);
          TLineCheckpoints grown(spacing);
          layout.ColumnOf(TLineBytesInMemory(start), tokens, start.size(), &grown);
          grown.Grown(start.size());
          EXPECT_GT(grown.Count(), 0u);
          for (TColumn at = width / 2; at <= width; at += width / 13 + 1)
            ASSERT_EQ(Utf8(layout.Layout(line, tokens, at, 40, &grown).Text), Utf8(whole.Text.substr(at, 40))) << at;
        }
      }
    }
  }
}

std::optional<std::size_t> OffsetOf(const std::optional<TByteRange>& match) {
  return match ? std::optional<std::size_t>(match->Offset) : std::nullopt;
}

TEST(TextSearch, FindsTheNeedleWrittenInTheCodePageWithAndWithoutCase) {
  constexpr auto none = std::nullopt;
  struct {
    int codePage;
    std::string text;
    std::u16string needle;
    bool matchCase;
    std::optional<std::size_t> first;
  } const cases[] = {
      {1250, "xx Za\xBF\xF3\xB3\xE6", u"żółć", true, 5},
      {1250, "xx ZA\xAF\xD3\xA3\xC6", u"żółć", false, 5},   // capitals folded by the code page
      {1250, "xx ZA\xAF\xD3\xA3\xC6", u"żółć", true, none},
      {852, "xx \xA5\x88", u"ĄŁ", false, 3},
      {852, "xx \xA5\x88", u"ĄŁ", true, none},
      {28592, "-\xA1-", u"ą", false, 1},
      {437, "caf\x82", u"CAFÉ", false, 0},
      {65001, "x \xC5\x81\xC3\x93" "DZ", u"łódz", false, 2},   // beyond ASCII, folded by character
      {65001, "x \xC5\x81\xC3\x93" "DZ", u"ŁÓDZ", true, 2},
      {65001, "x \xC5\x81\xC3\x93" "DZ", u"łódz", true, none},
      {65001, "x Invoice", u"INVOICE", false, 2},
      {65001, "\xD0\x80 \xD0\xA0", u"р", false, 3},             // "Ѐ" shares bytes with "р" and "Р"
      {1250, std::string("a\0b", 3), u"\u2400b", true, 1},      // the symbol shown for NUL
      {1250, "abc", u"ab\u4E00", false, none},                  // not in the code page
      {1250, "a\r\nb", u"a\u240D\u240Ab", true, none},          // never across a line break
      {1250, "abc", u"", true, none},
  };
  for (const auto& c : cases) {
    const TTextSearch search(c.needle, TLineLayout(c.codePage), c.matchCase);
    EXPECT_EQ(OffsetOf(search.FindForward(c.text, 0)), c.first)
        << c.codePage << " " << Utf8(c.needle) << (c.matchCase ? " case" : "");
    EXPECT_EQ(OffsetOf(search.FindBackward(c.text, c.text.size())), c.first) << Utf8(c.needle);
  }
}

// Both directions against a plain scan over texts with many near misses.
TEST(TextSearch, AgreesWithAPlainScanInBothDirections) {
  std::mt19937 random(7);
  const TLineLayout layout(1250);
  for (int round = 0; round < 200; ++round) {
    std::string text(200, ' ');
    for (char& c : text) c = "abAB\xB9\xA5"[random() % 6];
    std::u16string needle;
    for (std::size_t i = 0, n = 1 + random() % 4; i < n; ++i) needle += u"abą"[random() % 3];
    const bool matchCase = round % 2 == 0;
    const TTextSearch search(needle, layout, matchCase);
    std::vector<std::size_t> expected;
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
      bool equal = true;
      for (std::size_t i = 0; i < needle.size() && equal; ++i) {
        const char16_t shown = layout.Decoder().CharOf(static_cast<unsigned char>(text[at + i]));
        equal = matchCase ? shown == needle[i] : LowerCase(shown) == LowerCase(needle[i]);
      }
      if (equal) expected.push_back(at);
    }
    const std::size_t from = random() % text.size();
    const auto after = std::lower_bound(expected.begin(), expected.end(), from);
    EXPECT_EQ(OffsetOf(search.FindForward(text, from)),
              after == expected.end() ? std::nullopt : std::optional<std::size_t>(*after));
    EXPECT_EQ(OffsetOf(search.FindBackward(text, from)),
              after == expected.begin() ? std::nullopt : std::optional<std::size_t>(*(after - 1)));
  }
}

TEST(TextDocument, MarksMatchesTheCurrentMatchAndTheJobInColumns) {
  TTextDocument document;
  document.Assign("a\tbc bc\r\nnext\r\n");
  document.SetSearch(TTextSearch(u"BC", document.Layout(), false));
  document.SetCurrentMatch(TByteRange{5, 2});
  document.SetJob(TByteRange{0, 11});
  EXPECT_EQ(document.DisplayLine(0).Marks,
            (std::vector<TMark>{{0, 14, TMarkKind::Job}, {8, 10, TMarkKind::Match}, {11, 13, TMarkKind::Match},
                                {11, 13, TMarkKind::CurrentMatch}}));
  EXPECT_EQ(document.DisplayLine(1).Marks, (std::vector<TMark>{{0, 2, TMarkKind::Job}}));
  EXPECT_EQ(document.ColumnOf(2), 8u);
  // A window shows the parts of the marks that fall in it.
  EXPECT_EQ(document.DisplayColumns(0, 9, 3).Marks,
            (std::vector<TMark>{{9, 13, TMarkKind::Job}, {9, 10, TMarkKind::Match}, {11, 12, TMarkKind::Match},
                                {11, 12, TMarkKind::CurrentMatch}}));
  EXPECT_EQ(document.DisplayColumns(0, 14, 5).Marks, (std::vector<TMark>{{13, 14, TMarkKind::Job}}));
  EXPECT_EQ(document.LineWidth(0), 13u);
  EXPECT_EQ(document.OffsetAt(0, 5), 1u);
  EXPECT_EQ(document.OffsetAt(1, 3), 12u);
}

// A match at the end of a line of many megabytes: its column comes from the
// worker that measures the line, and the window there marks it.
TEST(TextDocument, AMatchAtTheEndOfAHugeLineIsFoundAndMarked) {
  TTextDocument document;
  std::string bytes(16 << 20, '\t');
  bytes += "MARK";
  document.Assign(bytes);
  const TTextSearch search(u"mark", document.Layout(), false);
  const auto match = search.FindForward(document.Lines().Bytes(), 0);
  ASSERT_TRUE(match);
  EXPECT_LT(document.ColumnOf(match->Offset), TColumn{8} * (16 << 20));
  std::optional<TTextDocument::TPlace> placed;
  while (!(placed = document.TakePlaced())) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    document.TakeMeasured();
  }
  EXPECT_EQ(placed->Line, 0u);
  const TColumn column = placed->Column;
  EXPECT_EQ(column, TColumn{8} * (16 << 20));
  document.SetSearch(search);
  document.SetCurrentMatch(match);
  const TDisplayLine window = document.DisplayColumns(0, column - 2, 80);
  EXPECT_EQ(window.Text, u"  MARK");
  EXPECT_EQ(window.Marks, (std::vector<TMark>{{column, column + 4, TMarkKind::Match},
                                              {column, column + 4, TMarkKind::CurrentMatch}}));
}

std::string IndexOf(const std::vector<std::string>& jobs) {
  std::string text =
      "#orvel-jobs\t1\tstart\tend\treceived\tstarted\tended\tpeer\tending\txxh3-128\r\n";
  for (const std::string& job : jobs) text += job + "\r\n";
  return text;
}

std::string Job(int start, int end, const char* ending = "closed", char hash = 'a') {
  return std::to_string(start) + "\t" + std::to_string(end) + "\t" + std::to_string(std::max(end - start, 0)) +
         "\t2026-12-15T10:42:03.123+01:00\t2026-12-15T10:42:04.500+01:00\t10.0.0.7:1025\t" + ending + "\t" +
         std::string(32, hash);
}

TEST(JobIndex, ReadsJobsMarksDuplicatesAndSkipsBrokenLines) {
  const TJobTable index = ReadJobTable(IndexOf({Job(0, 10), "garbage\tline", Job(10, 10, "timeout", 'b'),
                                                Job(10, 25, "takeover", 'c'), Job(25, 40, "idle", 'a'),
                                                Job(40, 40, "stopped", 'b')}),
                                       40);
  ASSERT_TRUE(index.Ignored().empty()) << index.Ignored();
  ASSERT_EQ(index.Count(), 5u);
  EXPECT_EQ(index.Skipped(), 1u);
  EXPECT_EQ(index.Job(1).Ending, "timeout");
  std::vector<std::size_t> duplicates;
  for (std::size_t i = 0; i < index.Count(); ++i) duplicates.push_back(index.Job(i).DuplicateOf);
  // Same hash as job 1; an empty job is never a duplicate.
  EXPECT_EQ(duplicates, (std::vector<std::size_t>{0, 0, 0, 1, 0}));
  const TJobRow row = index.Row(3);
  EXPECT_EQ(row.Time, "2026-12-15 10:42:03");
  EXPECT_EQ(row.Peer, "10.0.0.7:1025");
  EXPECT_EQ(row.Size, "15");
  EXPECT_EQ(row.Ending, "idle");
  EXPECT_EQ(row.Duplicate, "= 1");
  EXPECT_EQ(JobIndexFileName("06000.mon"), "06000.jobs");
  // A dot in a directory's name is no extension.
  EXPECT_EQ(JobIndexFileName("C:\\logs.old\\06000"), "C:\\logs.old\\06000.jobs");
  EXPECT_EQ(JobIndexFileName("/var/logs.d/06000.mon"), "/var/logs.d/06000.jobs");
  // A time in another form shows as it is.
  EXPECT_EQ(ShownTime("10:42"), "10:42");
}

TEST(JobIndex, AnIndexThatDoesNotFitItsPrintoutIsIgnoredWhole) {
  struct {
    std::string text;
    std::uint64_t size;
    const char* ignored;
  } const cases[] = {
      {"", 10, "it has no header"},
      {Job(0, 10) + "\r\n", 10, "it has no header"},
      {"#orvel-jobs\t3\tstart\r\n" + Job(0, 10) + "\r\n", 10, "its format version is not 1 or 2"},
      {IndexOf({Job(0, 10), Job(10, 20)}), 15, "job 2 does not fit the printout"},  // emptied or cut
      {IndexOf({Job(5, 4)}), 15, "job 1 does not fit the printout"},
      {IndexOf({Job(0, 10), Job(8, 12)}), 15, "job 2 does not fit the printout"},
  };
  for (const auto& c : cases) {
    const TJobTable index = ReadJobTable(c.text, c.size);
    EXPECT_EQ(index.Ignored(), c.ignored) << c.text;
    EXPECT_EQ(index.Count(), 0u);
  }
  // Line feeds alone and a last line without its end are read too.
  EXPECT_EQ(ReadJobTable("#orvel-jobs\t1\n" + Job(0, 3) + "\n" + Job(3, 5), 5).Count(), 2u);
}

TEST(SettingsFile, AValueIsSetInItsSectionAndEverythingElseIsKept) {
  TempDir dir;
  const std::string file = dir.File("Manager.INI");
  WriteAll(file, "[TTCPServerLogViewer]\nShowCmd=1\n[CodePages]\n06000.mon=852\n06001.mon=437\n[Other]\nK=v\n");
  WriteIniValue(file, "CodePages", "06000.MON", "65001");
  WriteIniValue(file, "CodePages", "06002.mon", "28592");
  EXPECT_EQ(ReadAll(file),
            "[TTCPServerLogViewer]\nShowCmd=1\n[CodePages]\n06000.MON=65001\n06001.mon=437\n06002.mon=28592\n"
            "[Other]\nK=v\n");
  TempDir empty;
  WriteIniValue(empty.File("new/Manager.INI"), "CodePages", "06000.mon", "852");
  EXPECT_EQ(ReadAll(empty.File("new/Manager.INI")), "[CodePages]\n06000.mon=852\n");

  // Saved by Notepad as UTF-16: written back as 8-bit text, nothing lost.
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string("[CodePages]\r\n06000.mon=852\r\n")) utf16 += {c, '\0'};
  WriteAll(file, utf16);
  WriteIniValue(file, "CodePages", "06001.mon", "437");
  EXPECT_EQ(ReadAll(file), "[CodePages]\r\n06000.mon=852\r\n06001.mon=437\n");
}

}  // namespace
}  // namespace orvel::test
