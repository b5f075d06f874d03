// The viewer's decisions, against a recording view: what the window is
// told to show and enable, whatever toolkit draws it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "manager/LogViewerLogic.h"
#include "platform/Files.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

class TRecordingViewerView final : public ILogViewerView {
 public:
  void ShowCaption(const std::string& caption) override { Caption = caption; }
  void EnableArchiveButton(bool enabled) override { ArchiveEnabled = enabled; }
  void ShowList(const std::vector<std::string>& names) override {
    Names = names;
    Selected = -1;
  }
  void SelectEntry(int index) override { Selected = index; }
  int SelectedEntry() const override { return Selected; }
  void ShowStatusText(const std::string& text) override { Status = text; }
  void TextReplaced() override { ++Replaced; }
  void TextChanged() override {}
  void ShowPosition(std::size_t line, std::size_t /*column*/) override { ShownLine = line; }
  std::size_t TopLine() const override { return 0; }
  void ShowTextStatus(const std::string& text) override { TextStatus = text; }
  void ShowJobs(std::size_t count) override {
    JobRows = count;
    SelectedJob = -1;
  }
  void SelectJob(int index) override { SelectedJob = index; }
  void EnableSaveJob(bool enabled) override { SaveJobEnabled = enabled; }
  void ShowCodePage(int codePage) override { CodePage = codePage; }
  std::string AskSaveFileName(const std::string& suggested) override {
    Suggested = suggested;
    return {};
  }
  bool AskYesNo(const std::string& /*text*/, const std::string& /*caption*/) override { return false; }
  void ShowErrorMessage(const std::string& /*text*/, const std::string& /*caption*/) override {}
  void SetTicking(bool on) override { Ticking = on; }
  bool ShowsEnd() const override { return AtEnd; }
  void ScrollToEnd() override { ++ScrolledToEnd; }
  void ShowFollow(bool on) override { FollowShown = on; }

  std::string Caption, Status, TextStatus, Suggested;
  bool ArchiveEnabled = false;
  bool Ticking = false;
  bool AtEnd = false;
  bool FollowShown = false;
  int ScrolledToEnd = 0;
  bool SaveJobEnabled = true;  // as no window would start: the logic must say
  std::vector<std::string> Names;
  int Selected = -1;
  int SelectedJob = -1;
  int Replaced = 0;
  std::size_t JobRows = 0;
  std::size_t ShownLine = 0;
  int CodePage = 0;
};

class LogViewerLogic : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& bytes) { WriteAll(dir.File(name), bytes); }
  void Click(const std::string& name) {
    for (std::size_t i = 0; i < view.Names.size(); ++i)
      if (view.Names[i] == name) view.Selected = static_cast<int>(i);
    logic.LogsClick();
  }
  static std::string JobLine(std::size_t start, std::size_t end) {
    return std::to_string(start) + "\t" + std::to_string(end) + "\t" + std::to_string(end - start) +
           "\t2026-12-15T10:42:03.250+01:00\t2026-12-15T10:42:03.900+01:00\t10.0.0.7:1025\tclosed\t" +
           std::string(32, static_cast<char>('a' + start % 6)) + "\r\n";
  }

  TempDir dir;
  TRecordingViewerView view;
  TLogViewerLogic logic{view, dir.Path().string() + "/"};
};

TEST_F(LogViewerLogic, TheMaskDecidesTheCaptionAndTheArchiveButton) {
  const struct {
    const char* mask;
    const char* caption;
    bool archive;
  } cases[] = {{"*.log", "Logs Viewer", true}, {"*.mon", "Printouts Viewer", false}, {"*.LOG", "Printouts Viewer", false}};
  for (const auto& c : cases) {
    logic.Open(c.mask);
    EXPECT_EQ(view.Caption, c.caption) << c.mask;
    EXPECT_EQ(view.ArchiveEnabled, c.archive) << c.mask;
  }
}

TEST_F(LogViewerLogic, SaveJobIsEnabledExactlyWhileAJobIsSelected) {
  Write("06003.mon", "first\r\nsecond\r\n");
  Write("06003.jobs", "#orvel-jobs\t1\r\n" + JobLine(0, 7) + JobLine(7, 15));
  Write("06004.mon", "no index\r\n");
  logic.Open("*.mon");
  Click("06003.mon");
  EXPECT_EQ(view.JobRows, 2u);
  EXPECT_FALSE(view.SaveJobEnabled);

  logic.JobsClick(1);
  EXPECT_TRUE(view.SaveJobEnabled);
  EXPECT_EQ(view.ShownLine, 1u);
  logic.SaveJobClick();
  EXPECT_EQ(view.Suggested, "06003 job 2.prn");

  logic.RefreshClick();  // the same file keeps its job
  EXPECT_EQ(view.SelectedJob, 1);
  EXPECT_TRUE(view.SaveJobEnabled);
  logic.JobsClick(-1);
  EXPECT_FALSE(view.SaveJobEnabled);
  logic.JobsClick(1);
  Click("06004.mon");  // another printout starts with none
  EXPECT_EQ(view.JobRows, 0u);
  EXPECT_FALSE(view.SaveJobEnabled);
}

// The shown file's lines, as the pane would read them.
std::vector<std::string> ShownLines(const TLogViewerLogic& logic) {
  const TTextLines& lines = logic.Document()->Lines();
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < lines.LineCount(); ++i) shown.emplace_back(lines.Line(i));
  return shown;
}

void TickUntilIndexed(TLogViewerLogic& logic) {
  while (logic.Tick()) std::this_thread::sleep_for(std::chrono::milliseconds(kViewerTickMilliseconds));
}

TEST_F(LogViewerLogic, RefreshReadsOnlyWhatWasAppendedAndKeepsThePlaceAndTheJob) {
  Write("06003.mon", "first\r\nsecond");
  Write("06003.jobs", "#orvel-jobs\t1\r\n" + JobLine(0, 7));
  logic.Open("*.mon");
  Click("06003.mon");
  logic.JobsClick(0);
  const int replaced = view.Replaced;
  {
    std::ofstream out(dir.File("06003.mon"), std::ios::binary | std::ios::app);
    out << " line\r\nthird\r\n";
  }
  logic.RefreshClick();
  EXPECT_EQ(ShownLines(logic), (std::vector<std::string>{"first", "second line", "third"}));
  EXPECT_EQ(view.Replaced, replaced) << "the pane keeps its place";
  EXPECT_EQ(view.SelectedJob, 0);
}

TEST_F(LogViewerLogic, AFileEmptiedOrReplacedWhileShownIsReadAnew) {
  const struct {
    const char* what;
    std::function<void(const TempDir&)> change;
    std::vector<std::string> shown;
  } cases[] = {
      {"emptied and written again", [](const TempDir& d) { WriteAll(d.File("06003.mon"), "new\r\n"); }, {"new"}},
      {"moved away and written anew, longer",
       [](const TempDir& d) {
         platform::RenameReplacing(d.File("06003.mon"), d.File("06003.old"));
         WriteAll(d.File("06003.mon"), "another first\r\nanother second\r\nand third\r\n");
       },
       {"another first", "another second", "and third"}},
  };
  for (const auto& c : cases) {
    Write("06003.mon", "first\r\nsecond\r\n");
    logic.Open("*.mon");
    Click("06003.mon");
    const int replaced = view.Replaced;
    c.change(dir);
    logic.RefreshClick();
    EXPECT_EQ(ShownLines(logic), c.shown) << c.what;
    EXPECT_EQ(view.Replaced, replaced + 1) << c.what;
  }
}

TEST_F(LogViewerLogic, ALargeFileShowsAtOnceAndIsIndexedInTheBackgroundWithProgress) {
  std::string text;
  for (int i = 0; text.size() < (9u << 20); ++i) text += "line " + std::to_string(i) + "\r\n" + std::string(60, '-') + "\r\n";
  text += "the last line";
  Write("06003.mon", text);
  logic.Open("*.mon");
  Click("06003.mon");
  const std::size_t atOnce = logic.Document()->Lines().LineCount();
  EXPECT_GT(atOnce, 1000u);
  ASSERT_TRUE(logic.Indexing());
  EXPECT_TRUE(view.Ticking);
  EXPECT_NE(view.TextStatus.find("Reading lines: "), std::string::npos) << view.TextStatus;

  logic.Find(u"the last", false, false);  // only what is indexed so far is searched
  TickUntilIndexed(logic);
  EXPECT_FALSE(view.Ticking);
  const std::vector<std::string> shown = ShownLines(logic);
  ASSERT_GT(shown.size(), atOnce);
  EXPECT_EQ(shown[2468], "line 1234");
  EXPECT_EQ(shown.back(), "the last line");
  logic.Find(u"the last", false, false);
  EXPECT_EQ(view.ShownLine, shown.size() - 1);
  EXPECT_EQ(view.TextStatus, "");
}

TEST_F(LogViewerLogic, ASparseFileOfFiveGigabytesShowsItsLastLinesAt64BitOffsets) {
  constexpr std::uint64_t kSize = 5ull << 30;
  const std::string tail = "\r\nthe end\r\n";
  Write("06003.mon", "head\r\n");
  std::filesystem::resize_file(dir.File("06003.mon"), kSize - tail.size());
  {
    std::ofstream out(dir.File("06003.mon"), std::ios::binary | std::ios::app);
    out << tail;
  }
  logic.Open("*.mon");
  Click("06003.mon");
  TickUntilIndexed(logic);
  const TTextLines& lines = logic.Document()->Lines();
  ASSERT_EQ(lines.LineCount(), 3u);
  EXPECT_EQ(lines.Line(2), "the end");
  EXPECT_EQ(lines.LineStart(2), kSize - 9);
  EXPECT_EQ(lines.LineOf(kSize - 3), 2u);
  EXPECT_EQ(lines.LongestLine(), kSize - tail.size() - 6);
}

TEST_F(LogViewerLogic, JobLinesWithOversizedFieldsAreSkippedAndAnIndexLongerThanThePrintoutIsIgnored) {
  const std::string oversizedPeer = JobLine(7, 15).replace(JobLine(7, 15).find("10.0.0.7"), 8, std::string(65, '9'));
  const std::string hugeLine = "7\t15\t8\t" + std::string(2 << 20, 'x') + "\r\n";
  const struct {
    const char* what;
    std::string index;
    std::size_t rows;
    std::string status;
  } cases[] = {
      {"longer than the printout", "#orvel-jobs\t1\r\n" + JobLine(0, 7) + JobLine(7, 15) + JobLine(15, 99), 0,
       "Job index 06003.jobs ignored: job 3 does not fit the printout"},
      {"oversized fields", "#orvel-jobs\t1\r\n" + JobLine(0, 7) + oversizedPeer + hugeLine, 1,
       "Job index 06003.jobs: 2 lines skipped"},
  };
  for (const auto& c : cases) {
    Write("06003.mon", "first\r\nsecond\r\n");
    Write("06003.jobs", c.index);
    logic.Open("*.mon");
    Click("06003.mon");
    EXPECT_EQ(view.JobRows, c.rows) << c.what;
    EXPECT_EQ(view.TextStatus, c.status) << c.what;
  }
  EXPECT_EQ(logic.JobRow(0).Peer, "10.0.0.7:1025");  // the row left, made when asked for
}

TEST_F(LogViewerLogic, FollowShowsAppendedBytesStaysAtTheEndAndListsNewFilesAndIsRemembered) {
  const std::string settings = dir.File("viewer.INI");
  TLogViewerLogic following(view, dir.Path().string() + "/", std::chrono::system_clock::now, settings);
  Write("06003.mon", "first\r\n");
  following.Open("*.mon");
  EXPECT_FALSE(view.FollowShown) << "off by default";
  view.Selected = 0;
  following.LogsClick();
  following.SetFollow(true);
  EXPECT_TRUE(view.Ticking);

  view.AtEnd = true;
  {
    std::ofstream out(dir.File("06003.mon"), std::ios::binary | std::ios::app);
    out << "second\r\n";
  }
  Write("06004.mon", "another\r\n");
  const int replaced = view.Replaced;
  for (int tick = 0; tick < 1000 / kViewerTickMilliseconds; ++tick) EXPECT_TRUE(following.Tick());
  EXPECT_EQ(ShownLines(following), (std::vector<std::string>{"first", "second"}));
  ASSERT_EQ(view.Names.size(), 2u);
  ASSERT_GE(view.Selected, 0);
  EXPECT_EQ(view.Names[static_cast<std::size_t>(view.Selected)], "06003.mon");
  EXPECT_EQ(view.Replaced, replaced);
  EXPECT_GT(view.ScrolledToEnd, 0);

  Write("06003.jobs", "#orvel-jobs\t1\r\n" + JobLine(0, 6));  // the job list follows its index alone
  for (int tick = 0; tick < 1000 / kViewerTickMilliseconds; ++tick) following.Tick();
  EXPECT_EQ(view.JobRows, 1u);

  TLogViewerLogic reopened(view, dir.Path().string() + "/", std::chrono::system_clock::now, settings);
  reopened.Open("*.mon");
  EXPECT_TRUE(view.FollowShown);
  reopened.SetFollow(false);
  EXPECT_FALSE(reopened.Tick());
  EXPECT_FALSE(view.Ticking);
}

TEST_F(LogViewerLogic, ALargeFileIsSearchedInTheBackgroundWithProgressAndEscStopsIt) {
  std::string text;
  while (text.size() < (17u << 20)) text += "an ordinary line of a long printout\r\n";
  Write("06003.mon", text + "the needle\r\n");
  logic.Open("*.mon");
  Click("06003.mon");
  TickUntilIndexed(logic);

  logic.Find(u"NEEDLE", false, false);
  ASSERT_TRUE(logic.Searching());
  EXPECT_NE(view.TextStatus.find("Searching: "), std::string::npos) << view.TextStatus;
  TickUntilIndexed(logic);
  EXPECT_EQ(view.ShownLine, logic.Document()->Lines().LineCount() - 1);
  EXPECT_EQ(view.TextStatus, "");

  logic.Find(u"absent", false, true);
  ASSERT_TRUE(logic.CancelSearch());
  EXPECT_FALSE(logic.Searching());
  EXPECT_EQ(view.TextStatus, "Search stopped");
  EXPECT_FALSE(logic.CancelSearch()) << "Esc without a search closes the window";
}

}  // namespace
}  // namespace orvel::test
