// The "Find in all printouts" window's decisions against a recording view:
// the search started from its fields, progress and notes, Esc, a peer out
// of form, and a chosen row shown in the viewer at its match with its job.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/OrvelJobIndexFormat.h"
#include "manager/LogViewerLogic.h"
#include "manager/PrintoutsSearchForm.h"
#include "manager/PrintoutsSearchLogic.h"
#include "platform/ProgramFile.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

// Each call overwrites the value before it, so a test reads the state the window would be left in;
// only the error messages pile up, so that their number can be checked too.
class TRecordingSearchView final : public IPrintoutsSearchView {
 public:
  void ShowRows(std::size_t count) override { Rows = count; }
  void ShowStatus(const std::string& text) override { Status = text; }
  void EnableFind(bool enabled) override { FindEnabled = enabled; }
  void EnableStop(bool enabled) override { StopEnabled = enabled; }
  void SetTicking(bool on) override { Ticking = on; }
  void ShowErrorMessage(const std::string& text, const std::string& caption) override {
    Errors.push_back(caption + ": " + text);
  }

  std::size_t Rows = 0;
  std::string Status;
  bool FindEnabled = false;
  bool StopEnabled = true;  // as no window would start: the logic must say
  bool Ticking = false;
  std::vector<std::string> Errors;
};

// The viewer's side, as far as a shown match concerns it.
class TViewerView final : public ILogViewerView {
 public:
  void ShowCaption(const std::string&) override {}
  void EnableArchiveButton(bool) override {}
  void EnableFindInAllButton(bool) override {}
  void ShowList(const std::vector<std::string>& names) override {
    Names = names;
    // Filling the list anew drops the selection, so a selected entry seen later was set by
    // SelectEntry after the names were shown.
    Selected = -1;
  }
  void SelectEntry(int index) override { Selected = index; }
  int SelectedEntry() const override { return Selected; }
  void ShowStatusText(const std::string&) override {}
  void TextReplaced() override {}
  void TextChanged() override {}
  void ShowPosition(std::size_t line, std::size_t) override { ShownLine = line; }
  std::size_t TopLine() const override { return 0; }
  void ShowTextStatus(const std::string&) override {}
  void ShowJobs(std::size_t) override { SelectedJob = -1; }
  void AddJobs(std::size_t) override {}
  void SelectJob(int index) override { SelectedJob = index; }
  void EnableSaveJob(bool) override {}
  void ShowCodePage(int) override {}
  std::string AskSaveFileName(const std::string&, const std::vector<std::string>&, int&) override { return {}; }
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  void ShowErrorMessage(const std::string&, const std::string&) override {}
  void SetTicking(bool) override {}
  bool ShowsEnd() const override { return false; }
  void ScrollToEnd() override {}
  void ShowFollow(bool) override {}

  std::vector<std::string> Names;
  int Selected = -1;
  int SelectedJob = -1;
  std::size_t ShownLine = 0;
};

// Builds one line of a job index for the bytes from start up to but not including end; the
// received count is their difference, and the same timestamp fills both time fields.
std::string JobLine(std::size_t start, std::size_t end, const char* started, const char* peer) {
  return FormatJobLine({start, end, end - start, started, started, peer, "closed", std::string(32, 'a'), std::nullopt}) +
         "\r\n";
}

class PrintoutsSearchLogic : public ::testing::Test {
 protected:
  // By now the members are constructed, so both logics started over an empty directory and meet
  // these files only when a test searches or opens.
  void SetUp() override {
    // 06000: two jobs, the second holding the text; 06001: no index.
    const std::string first = "header\r\nnothing here\r\n";
    // The text starts 12 bytes into this job, after two lines of 6, and the job starts at byte 22,
    // so the match lies at byte 34 of the file.
    const std::string second = "line\r\nline\r\ninvoice 2026/1187 paid\r\n";
    WriteAll(dir.File("06000.mon"), first + second);
    WriteAll(dir.File("06000.jobs"), std::string(kJobIndexHeader) + "\r\n" +
                                         JobLine(0, first.size(), "2026-12-15T08:00:00.000+01:00", "10.0.0.31:1025") +
                                         JobLine(first.size(), first.size() + second.size(),
                                                 "2026-12-15T09:00:00.000+01:00", "10.0.0.7:1025"));
    WriteAll(dir.File("06001.mon"), "INVOICE 2026/1187\r\n");
  }

  // Calls Tick by hand, as a window's timer would, until it returns false; the short sleep leaves
  // time to the searching threads.
  void RunToEnd() {
    while (logic.Tick()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::vector<std::string> RowText(std::size_t row) const {
    std::vector<std::string> cells;
    for (std::size_t column = 0; column < kPrintoutsSearchForm.Columns.size(); ++column)
      cells.push_back(logic.Cell(row, column));
    return cells;
  }
  std::string ProgramDir() const { return dir.Path().string() + platform::PathSeparators().front(); }

  // The order of these members matters: the directory and the views must exist before the logics
  // that use them, and as destruction runs backwards, the search logic goes first, while the
  // viewer its callbacks reach is still there.
  TempDir dir;
  TRecordingSearchView view;
  TViewerView viewerView;
  TLogViewerLogic viewer{viewerView, ProgramDir()};
  // The search logic reaches the viewer only through two callbacks: one asks for the code page of
  // a printout, the other hands over a chosen match.
  TPrintoutsSearchLogic logic{view, ProgramDir(), [this](const std::string& name) { return viewer.CodePageOf(name); },
                              [this](const std::string& name, std::uint64_t offset, int job,
                                     const std::u16string& needle, bool matchCase) {
                                viewer.ShowMatch(name, offset, job, needle, matchCase);
                              }};
};

TEST_F(PrintoutsSearchLogic, FindsInEveryPrintoutShowsProgressThenTheRowsSortedAndOpensTheViewerAtAMatch) {
  EXPECT_TRUE(view.FindEnabled);
  EXPECT_FALSE(view.StopEnabled);
  logic.FindClick(u"Invoice 2026/1187", false, "", "", "");
  EXPECT_TRUE(view.StopEnabled);
  EXPECT_TRUE(view.Ticking);
  EXPECT_EQ(view.Status.rfind("Searching: ", 0), 0u) << view.Status;
  RunToEnd();
  EXPECT_FALSE(view.StopEnabled);
  EXPECT_FALSE(view.Ticking);
  EXPECT_EQ(view.Status, "Done: 2 printouts, 0 MiB, 2 matches, 2 rows");
  ASSERT_EQ(view.Rows, 2u);
  // 36 is the job's size from its index line (58 - 22), and 34 counts from the start of the file,
  // not of the job.
  EXPECT_EQ(RowText(0), (std::vector<std::string>{"06000.mon", "2026-12-15 09:00:00", "10.0.0.7:1025", "36",
                                                  "closed", "1", "34", "invoice 2026/1187 paid"}));
  // Without an index the job's cells stay empty, and this row without a time comes after the one
  // that has it.
  EXPECT_EQ(RowText(1), (std::vector<std::string>{"06001.mon", "", "", "", "", "1", "0", "INVOICE 2026/1187"}));

  viewer.Open("*.mon");
  logic.RowClick(0);
  EXPECT_EQ(viewerView.Selected, 0);
  EXPECT_EQ(viewerView.SelectedJob, 1);
  EXPECT_EQ(viewer.SelectedJob(), 1);
  ASSERT_TRUE(viewer.Document()->CurrentMatch());
  EXPECT_EQ(viewer.Document()->CurrentMatch()->Offset, 34u);
  // Lines count from 0: two of the first job and two of the second come before the match.
  EXPECT_EQ(viewerView.ShownLine, 4u);
  logic.RowClick(1);
  EXPECT_EQ(viewerView.Selected, 1);
  EXPECT_EQ(viewer.SelectedJob(), -1);
  // Find next goes on from the match shown, as after a search there.
  viewer.Find(u"Invoice 2026/1187", false, false);
  // The only match in 06001.mon is at its first byte, so going on from it can lead nowhere else.
  EXPECT_EQ(viewer.Document()->CurrentMatch()->Offset, 0u);
}

TEST_F(PrintoutsSearchLogic, FiltersAloneListTheJobsAndAPeerOutOfFormStartsNothing) {
  // The first job began at 08:00 and passes; the second began at 09:00, after the 08:30 limit,
  // though its peer is in the network too.
  logic.FindClick(u"", false, "2026-12-15", "2026-12-15 08:30", "10.0.0.0/24");
  RunToEnd();
  ASSERT_EQ(view.Rows, 1u);
  EXPECT_EQ(RowText(0)[1], "2026-12-15 08:00:00");
  // With no text to find, the matches cell is left empty rather than showing 0.
  EXPECT_EQ(RowText(0)[5], "");
  EXPECT_EQ(view.Status, "Done: 2 printouts, 0 MiB, 0 matches, 1 rows; 06001.mon: no job index to filter by");

  logic.FindClick(u"invoice", false, "", "", "10.0.0.300");
  EXPECT_FALSE(logic.Searching());
  ASSERT_EQ(view.Errors.size(), 1u);
  EXPECT_EQ(view.Errors[0],
            "Find in all printouts: \"10.0.0.300\" is no peer address, network (10.0.0.0/24) or range (a-b)");
  logic.FindClick(u"", false, "", "", "");
  EXPECT_FALSE(logic.Searching());
  EXPECT_EQ(view.Status, "Type a text to find, or a time or a peer to list the jobs of");
}

TEST_F(PrintoutsSearchLogic, EscStopsARunningSearchAndOtherwiseLetsTheWindowClose) {
  EXPECT_FALSE(logic.Escape());
  logic.FindClick(u"invoice", false, "", "", "");
  // No Tick has run since the click, so the search still counts as running however fast its
  // threads were.
  EXPECT_TRUE(logic.Escape());
  EXPECT_FALSE(logic.Searching());
  EXPECT_FALSE(view.StopEnabled);
  EXPECT_FALSE(view.Ticking);
  // Only the start is compared, as the counts after it depend on how far the threads got.
  EXPECT_EQ(view.Status.rfind("Stopped: ", 0), 0u) << view.Status;
  EXPECT_FALSE(logic.Escape());
}

}  // namespace
}  // namespace orvel::test
