// The toolkit-free units under the manager's windows: the text pane's lines
// and decoding, its selection, archive names, the placement file and the error box's text.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <tuple>

#include "manager/ArchiveNames.h"
#include "manager/DisplayText.h"
#include "manager/ErrorBoxText.h"
#include "manager/FormDescriptions.h"
#include "manager/FormPlacement.h"
#include "manager/JobIndex.h"
#include "manager/TextDocument.h"
#include "manager/TextLayout.h"
#include "manager/TextLines.h"
#include "manager/TextSelection.h"
#include "platform/CodePage.h"
#include "platform/ProgramFile.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

// Checks the units by giving them small inputs with known results, most of them in tables of
// cases. LinesOf turns a line index back into strings by asking for a line's span and reading that
// many bytes from its start, so the tests can compare texts instead of offsets. The selection
// tests lay line and column positions over a document. The placement tests write a settings file
// in a temporary folder and read it back, and there the order of showing, closing and destroying
// the window decides what is stored.
std::vector<std::string> LinesOf(const TTextLines& lines) {
  std::vector<std::string> result;
  for (std::size_t i = 0; i < lines.LineCount(); ++i) {
    const TLineSpan span = lines.Span(i);
    result.push_back(lines.Read(span.Start, static_cast<std::size_t>(span.Length)));
  }
  return result;
}

// CR LF, a lone CR and a lone LF each end one line, and CR CR LF counts as a single break:
// "a\r\r\nb" gives two lines, but "a\r\rb" gives three with an empty one between. A form feed
// takes a line end right after it along, while one that comes after a line end closes an empty
// line. A break at the very end opens no further line.
TEST(TextLines, EveryKindOfBreakEndsALine) {
  struct {
    // A string with its length, since the case holding a NUL byte would be cut short as a plain
    // literal.
    std::string bytes;
    std::vector<std::string> lines;
  } const cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\r\r\nb", {"a", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\n\n", {"a", ""}},
      {"\r\n", {""}},
      {std::string("x\0y\r\n", 5), {std::string("x\0y", 3)}},
      {"a\fb", {"a", "b"}},
      {"a\f\r\nb\f\nc\f\rd", {"a", "b", "c", "d"}},
      {"a\r\n\fb", {"a", "", "b"}},
      {"a\f", {"a"}},
  };
  for (const auto& c : cases) {
    TTextLines lines;
    lines.Assign(c.bytes);
    EXPECT_EQ(LinesOf(lines), c.lines) << testing::PrintToString(c.bytes);
  }
}

TEST(TextLines, FormFeedsBreakPagesAndOffsetsFindTheirLines) {
  TTextLines lines;
  lines.Assign("one\r\ntwo\f\r\nthree\fpage");
  EXPECT_EQ(LinesOf(lines), (std::vector<std::string>{"one", "two", "three", "page"}));
  std::vector<bool> breaks;
  for (std::size_t i = 0; i < lines.LineCount(); ++i) breaks.push_back(lines.PageBreakAfter(i));
  // Only the lines ended by a form feed report a page break, whether or not a CR LF follows it.
  EXPECT_EQ(breaks, (std::vector<bool>{false, true, true, false}));
  struct {
    std::size_t offset;
    std::size_t line;
  } const cases[] = {{0, 0}, {4, 0}, {5, 1}, {10, 1}, {11, 2}, {16, 2}, {17, 3}, {999, 3}};
  for (const auto& c : cases) EXPECT_EQ(lines.LineOf(c.offset), c.line) << c.offset;
}

TEST(TextLines, AppendedLinesStartOnTheirOwnLineAndWidenTheText) {
  TTextLines lines;
  lines.AppendLine("first");
  // Assign replaces what was appended before, so "first" is missing from the expected lines. The
  // new text ends without a break, and the next appended line must still not be joined to it.
  lines.Assign("open line without break");
  lines.AppendLine("error 32");
  lines.AppendLine("a much longer error line than any before it");
  EXPECT_EQ(LinesOf(lines), (std::vector<std::string>{"open line without break", "error 32",
                                                      "a much longer error line than any before it"}));
  // The longest line has to follow appended lines too: the assigned one is 23 characters long and
  // the last appended one 43.
  EXPECT_EQ(lines.LongestLine(), 43u);
  lines.Clear();
  EXPECT_EQ(lines.LineCount(), 0u);
}

// A selection made backwards, from the end of a drag to its start, covers
// the same characters; columns past a line's end clamp to it.
TEST(TextSelection, ColumnsAndTextAreTheSameWhicheverWayTheDragWent) {
  TTextDocument document;
  document.Assign("alpha\r\nbe\r\ngamma");
  for (const bool backward : {false, true}) {
    TTextSelection selection;
    // A selection that was never set gives empty text instead of failing.
    EXPECT_EQ(selection.Text(document, u"\n"), u"");
    const TTextPosition from{0, 3};
    const TTextPosition to{2, 2};
    backward ? selection.Select(to, from) : selection.Select(from, to);
    EXPECT_EQ(selection.Columns(0, 5), (std::pair<std::size_t, std::size_t>{3, 5}));
    EXPECT_EQ(selection.Columns(1, 2), (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(selection.Columns(2, 5), (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(selection.Columns(3, 5), (std::pair<std::size_t, std::size_t>{0, 0}));
    EXPECT_EQ(selection.Text(document, u"\r\n"), u"ha\r\nbe\r\nga");
  }
  TTextSelection selection;
  // Column 9 on the two-letter line "be" is cut to 2, so the range runs from 1 to 2 and holds just
  // "e".
  selection.Select({1, 9}, {1, 1});
  EXPECT_EQ(selection.Text(document, u"\n"), u"e");
  selection.SelectAll(document);
  EXPECT_EQ(selection.Text(document, u"|"), u"alpha|be|gamma");
  // The separator counts between lines but not after the last: 5 + 1 + 2 + 1 + 5 = 14.
  EXPECT_EQ(selection.TextLength(document, u"|"), 14u);
  // Counting stops soon after a limit that the text passes.
  const std::size_t counted = selection.TextLength(document, u"|", 3);
  // A result above the limit tells the caller that the text is too long, and one below 14 proves
  // that the rest was not counted.
  EXPECT_GT(counted, 3u);
  EXPECT_LT(counted, 14u);
  selection.Clear();
  EXPECT_FALSE(selection.Active());
}

// A tab selected whole is copied as a tab; a part of one as the blanks
// it shows.
TEST(TextSelection, CopiesWholeTabsAsTabs) {
  TTextDocument document;
  document.Assign("a\tb\t\tc\r\n\t");
  TTextSelection selection;
  selection.SelectAll(document);
  EXPECT_EQ(selection.Text(document, u"\n"), u"a\tb\t\tc\n\t");
  // Positions are columns as shown, with tab stops at multiples of 8. "b" stands at column 8, so
  // columns 3 to 11 hold five blanks of the first tab, the "b" and three blanks of the next tab.
  selection.Select({0, 3}, {0, 12});
  EXPECT_EQ(selection.Text(document, u"\n"), u"     b   ");
  // TextLength must agree exactly with what WriteText fills in; a question mark left in the buffer
  // would show a character that was counted but not written.
  std::u16string written(selection.TextLength(document, u"\n"), u'?');
  selection.WriteText(document, u"\n", written);
  EXPECT_EQ(written, u"     b   ");
}

TEST(DisplayDecoder, ShowsCodePageLettersAndControlBytesAsSymbols) {
  const TLineLayout layout(platform::kDefaultCodePage);
  const auto shown = [&](std::string_view bytes) { return layout.Layout(bytes, false).Text; };
  // The literal is split before the "d" because a hex escape would otherwise take it as another
  // digit.
  EXPECT_EQ(shown("b\xB3\xB9" "d"), u"b\u0142\u0105d");  // "błąd"
  // Control bytes are shown as the Unicode control pictures: U+2400 plus the byte for those below
  // 0x20, and the separate symbol U+2421 for 0x7F.
  EXPECT_EQ(shown(std::string_view("\0\x1B\x7F", 3)), u"\u2400\u241B\u2421");
  EXPECT_EQ(shown("\x81"), u"\uFFFD");  // not defined in code page 1250
  EXPECT_THROW(platform::SingleByteCodePageTable(12345), std::runtime_error);
}

// Odd seconds are rounded down, so 11 becomes 10 and 59 becomes 58. The extension is matched
// without regard to case and written as given, and just the last one is taken off: "a.b.log" keeps
// "a.b". Backquotes stand in for the colons of the time, which Windows does not allow in file
// names.
TEST(ArchiveNames, CarryTheLastWriteTimeWithEvenSeconds) {
  struct {
    const char* name;
    TLocalDateTime time;
    const char* extension;
    const char* archived;
  } const cases[] = {
      {"06000.log", {2024, 3, 5, 7, 8, 11}, ".log", "06000 2024-03-05 07`08`10.log"},
      {"06000.log", {2024, 3, 5, 7, 8, 10}, ".log", "06000 2024-03-05 07`08`10.log"},
      {"06001.LOG", {1999, 12, 31, 23, 59, 59}, ".log", "06001 1999-12-31 23`59`58.log"},
      {"a.b.log", {2024, 10, 1, 0, 0, 1}, ".log", "a.b 2024-10-01 00`00`00.log"},
  };
  for (const auto& c : cases) EXPECT_EQ(ArchiveFileName(c.name, c.time, c.extension), c.archived);
  // One kind of separator in the whole path.
  const std::string separator(1, platform::PathSeparators().front());
  const std::string month = ArchiveMonthFolder("orvel" + separator, {2024, 3, 5, 7, 8, 11});
  EXPECT_EQ(month, "orvel" + separator + "Archive" + separator + "2024-03");
}

TEST(FormPlacement, RoundTripsAndAppliesGeometryOnlyAtTheStoredResolution) {
  TempDir dir;
  const TFormPlacementStorage storage(dir.File("sub/Manager.INI"), "TTCPServerLogViewer");
  EXPECT_FALSE(storage.Load(96));
  // With where the operator left the splitters.
  const TWindowPlacement placement{10, 20, 300, 200, TShowState::Maximized, 96, 180, 260};
  storage.Save(placement);
  // The sixth value of the placement is the resolution it was measured at. Loading at the same 96
  // gives the geometry back; loading at 120 below gives the show state alone, as the stored pixels
  // do not fit another resolution.
  const auto same = storage.Load(96);
  ASSERT_TRUE(same && same->Geometry);
  EXPECT_EQ(*same->Geometry, placement);
  const auto other = storage.Load(120);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->ShowState, TShowState::Maximized);
  EXPECT_FALSE(other->Geometry);

  // A window closed minimized opens normal, where it was.
  storage.Save({10, 20, 300, 200, TShowState::Minimized, 96, {}, {}});
  const auto minimized = storage.Load(96);
  ASSERT_TRUE(minimized && minimized->Geometry);
  EXPECT_EQ(minimized->ShowState, TShowState::Normal);
  EXPECT_EQ(minimized->Geometry->Width, 300);
}

TEST(FormPlacement, AWindowOpensWhereItWasStoredOrCentredAndOpensMaximizedOnlyWhenStoredSo) {
  TempDir dir;
  const TPixelBox workArea{0, 40, 1000, 700};
  TPlacementKeeper keeper({dir.File("Manager.INI"), "TTCPServerLogViewer"});
  // With nothing stored, the window is centred in the work area: left is 0 + (1000 - 400) / 2 =
  // 300 and top is 40 + (700 - 300) / 2 = 240.
  const TOpeningPlacement first = keeper.Opening(96, workArea, 400, 300);
  EXPECT_EQ(std::tie(first.Normal.Left, first.Normal.Top, first.Normal.Width, first.Normal.Height, first.Maximized),
            std::make_tuple(300, 240, 400, 300, false));

  keeper.Shown();
  keeper.Closed({10, 20, 300, 200, TShowState::Maximized, 96, 180, {}});
  const TOpeningPlacement stored = keeper.Opening(96, workArea, 400, 300);
  EXPECT_EQ(std::tie(stored.Normal.Left, stored.Normal.Top, stored.Normal.Width, stored.Maximized),
            std::make_tuple(10, 20, 300, true));
  // A splitter position that was not stored comes back as no value, not as zero.
  EXPECT_EQ(std::tie(stored.ListWidth, stored.JobsWidth), std::make_tuple(std::optional(180), std::optional<int>()));
  // At another resolution only the show state applies.
  const TOpeningPlacement other = keeper.Opening(120, workArea, 400, 300);
  // The left edge of 300 is the centred one again, not the stored 10.
  EXPECT_EQ(std::tie(other.Normal.Left, other.Maximized), std::make_tuple(300, true));
  EXPECT_FALSE(other.ListWidth);
}

TEST(FormPlacement, StoredWhenTheWindowClosesAndWhenThatFailedOnceMoreWhenItGoesAway) {
  TempDir dir;
  const std::string file = dir.File("Manager.INI");
  const TWindowPlacement closedAt{10, 20, 300, 200, TShowState::Normal, 96, {}, {}};
  {
    TPlacementKeeper keeper({file, "TTCPServerLogViewer"});
    keeper.Destroyed(closedAt);  // never shown: nothing to store
    EXPECT_FALSE(std::filesystem::exists(file));
    keeper.Shown();
    keeper.Closed(closedAt);
    // With the file deleted, a second store by Destroyed would show at once, because the file
    // would be back.
    std::filesystem::remove(file);
    keeper.Destroyed(TWindowPlacement{0, 0, 1, 1, TShowState::Normal, 96, {}, {}});  // stored already
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  std::filesystem::create_directory(file);  // a folder in the file's place
  TPlacementKeeper keeper({file, "TTCPServerLogViewer"});
  keeper.Shown();
  // The failure reaches the caller, and the keeper holds on to the placement so that Destroyed can
  // try again.
  EXPECT_THROW(keeper.Closed(closedAt), std::runtime_error);
  std::filesystem::remove(file);
  keeper.Destroyed(std::nullopt);  // the window is gone: where it closed
  // A separate storage object reads the file, so the check rests on what was written and not on
  // what the keeper remembers.
  const auto stored = TFormPlacementStorage(file, "TTCPServerLogViewer").Load(96);
  ASSERT_TRUE(stored && stored->Geometry);
  EXPECT_EQ(*stored->Geometry, closedAt);
}

// The extension is dropped from the file's own name only; the dot in the folder "orvel.d" must not
// cut the path.
TEST(FormPlacement, TheSettingsFileIsNamedLikeTheProgramFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/orvel/OrvelServerServiceManager", "OrvelServerServiceManager.INI"},
      {"/opt/orvel/OrvelServerServiceManager.exe", "OrvelServerServiceManager.INI"},
      {"/opt/orvel.d/manager", "manager.INI"},
  };
  // Both sides are compared as paths, so the kind of separator used on a platform makes no
  // difference.
  for (const auto& [program, file] : cases)
    EXPECT_EQ(std::filesystem::path(TFormPlacementStorage::SettingsFileName("/home/u/.config", program)),
              std::filesystem::path("/home/u/.config") / file);
}

// UTF-8 is tried strictly first. A valid four-byte sequence becomes one code point, which takes
// two UTF-16 units, while bytes that break the UTF-8 rules are read one by one as letters of the
// code page.
TEST(DisplayText, ShowsValidUtf8AsItIsAndAnythingElseInTheDefaultCodePage) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"b\xC5\x82\xC4\x85" "d", u"b\u0142\u0105d"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"Ports 6000 \xF7 6500", u"Ports 6000 \u00F7 6500"},       // not UTF-8: code page 1250
      {"wyst\xB9pi\xB3", u"wyst\u0105pi\u0142"},
      {"\xC0\xAF", u"\u0154\u017B"},                            // an overlong "/" is no UTF-8
      {"\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},                // nor is a surrogate
      {"", u""},
  };
  for (const auto& [bytes, shown] : cases) EXPECT_EQ(DisplayTextUtf16(bytes), shown) << testing::PrintToString(bytes);
}

// The last byte is compared with the full stop, 0x2E: "2" is 0x32 and gets one, "!" is 0x21 and
// ")" is 0x29 and do not. The case ending in byte 0x82 needs an unsigned comparison, since as a
// negative char it would sort before the full stop. An empty message stays empty.
TEST(ErrorBoxText, AppendsAFullStopAfterCharactersThatSortAfterIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"I/O error 32", "I/O error 32."}, {"Done.", "Done."}, {"Why!", "Why!"},
      {"(x)", "(x)"}, {"", ""}, {"ends in \xC5\x82", "ends in \xC5\x82."},
  };
  for (const auto& [message, shown] : cases) EXPECT_EQ(ErrorBoxText(message), shown);
}

TEST(JobList, EachColumnShowsItsOwnCellOfTheRow) {
  // The six values differ, so a cell shown in the wrong column cannot pass unnoticed.
  const TJobRow row{"2026-12-15 10:42:03", "10.0.0.7:51234", "1200", "closed", "= 3", "As sent"};
  const std::string expected[] = {row.Time, row.Peer, row.Size, row.Ending, row.Duplicate, row.AsSent};
  // Stops the test on a mismatch, as the loop below indexes the form's columns by the expected
  // cells.
  ASSERT_EQ(std::size(expected), kViewerForm.JobColumns.size());
  for (std::size_t column = 0; column < std::size(expected); ++column) {
    ASSERT_NE(JobCell(row, column), nullptr) << kViewerForm.JobColumns[column].Title;
    EXPECT_EQ(*JobCell(row, column), expected[column]) << kViewerForm.JobColumns[column].Title;
  }
  // The column just past the last has no cell and gives null, which callers have to check for.
  EXPECT_EQ(JobCell(row, kViewerForm.JobColumns.size()), nullptr);
}

}  // namespace
}  // namespace orvel::test
