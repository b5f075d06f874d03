// The viewer's scenarios driven through the Win32 window by window
// messages, sent as the controls send them; message boxes are answered by
// a thread of the driver's own while the window's thread waits in them.

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "manager/FormDescriptions.h"
#include "manager/win32/OrvelServerLogViewer.h"
#include "manager/win32/TextPane.h"
#include "manager/win32/WideText.h"
#include "tests/manager/ViewerScenarios.h"
#include "tests/manager/win32/WindowTestSupport.h"

namespace orvel::test {
namespace {

using namespace std::chrono;

std::string TextOf(HWND window) {
  wchar_t text[1024] = L"";
  GetWindowTextW(window, text, 1024);
  return Utf8Of(text);
}

std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// The box's icon among the system's; a message box takes the shared ones.
TBoxIcon IconOf(HWND box) {
  for (const int id : {0x14, 0x440}) {
    const auto icon = reinterpret_cast<HICON>(SendDlgItemMessageW(box, id, STM_GETICON, 0, 0));
    if (!icon) continue;
    if (icon == LoadIconW(nullptr, IDI_QUESTION)) return TBoxIcon::Question;
    if (icon == LoadIconW(nullptr, IDI_ERROR)) return TBoxIcon::Error;
    return TBoxIcon::Other;
  }
  return TBoxIcon::None;
}

// Answers every message box of this process as it comes, and notes it.
class TBoxWatch {
 public:
  TBoxWatch()
      : thread_([this] {
          while (!stop_) {
            Answer(FindWindowW(L"#32770", nullptr));
            std::this_thread::sleep_for(milliseconds(10));
          }
        }) {}
  ~TBoxWatch() {
    stop_ = true;
    thread_.join();
  }
  std::atomic<bool> Yes{true};
  std::vector<TShownBox> Take() {
    const std::lock_guard guard(lock_);
    return std::exchange(seen_, {});
  }

 private:
  void Answer(HWND box) {
    DWORD process = 0;
    if (!box || !IsWindowVisible(box) || (GetWindowThreadProcessId(box, &process), process != GetCurrentProcessId()))
      return;
    wchar_t text[2048] = L"";
    GetDlgItemTextW(box, 0xFFFF, text, 2048);
    HWND no = GetDlgItem(box, IDNO);
    const int answer = GetDlgItem(box, IDYES) ? (Yes ? IDYES : IDNO) : IDOK;
    {
      const std::lock_guard guard(lock_);
      seen_.push_back({TextOf(box), WithoutCarriageReturns(Utf8Of(text)), IconOf(box),
                       no && (GetWindowLongW(no, GWL_STYLE) & BS_DEFPUSHBUTTON)});
    }
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
    const auto deadline = steady_clock::now() + seconds(20);
    while (IsWindow(box) && steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(10));
  }

  std::mutex lock_;
  std::vector<TShownBox> seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class TWin32ViewerDriver final : public IViewerDriver {
 public:
  explicit TWin32ViewerDriver(const TLogViewerSettings& settings) : settings_(settings) {}

  void Open(const std::string& mask) override {
    viewer_ = std::make_unique<TTCPServerLogViewer>(nullptr, settings_);
    viewer_->Logic().Open(mask);
    viewer_->RestorePlacement();
    viewer_->Show();
    Pump();
  }
  void Close() override {
    SendMessageW(viewer_->Handle(), WM_CLOSE, 0, 0);
    Pump();
  }
  void Destroy() override {
    viewer_.reset();
    Pump();
  }
  bool IsShown() override { return viewer_->IsOpen() && IsWindowVisible(viewer_->Handle()); }

  std::string Caption() override { return TextOf(viewer_->Handle()); }
  bool ArchiveEnabled() override { return IsWindowEnabled(viewer_->MoveLogFilesToArchive) != FALSE; }
  std::vector<std::string> Listed() override {
    std::vector<std::string> names;
    const auto count = static_cast<WPARAM>(SendMessageW(viewer_->Logs, LB_GETCOUNT, 0, 0));
    for (WPARAM row = 0; row < count; ++row) {
      std::wstring name(static_cast<std::size_t>(SendMessageW(viewer_->Logs, LB_GETTEXTLEN, row, 0)), L'\0');
      SendMessageW(viewer_->Logs, LB_GETTEXT, row, reinterpret_cast<LPARAM>(name.data()));
      names.push_back(Utf8Of(name));
    }
    return names;
  }
  std::string Count() override { return TextOf(viewer_->StatusBar); }
  // As the list box tells it after a click: the selection first, then the notification.
  void Select(const std::string& name) override {
    const std::vector<std::string> names = Listed();
    const auto row = static_cast<WPARAM>(std::find(names.begin(), names.end(), name) - names.begin());
    SendMessageW(viewer_->Logs, LB_SETCURSEL, row, 0);
    Command(TTCPServerLogViewer::kLogsId, LBN_SELCHANGE, viewer_->Logs);
  }
  std::vector<std::string> Pane() override {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < viewer_->Log().LineCount(); ++i) {
      const std::u16string line = viewer_->Log().LineText(i);
      lines.push_back(Utf8Of(std::wstring(line.begin(), line.end())));
    }
    return lines;
  }

  void ClickArchive() override { Click(viewer_->MoveLogFilesToArchive); }
  void ClickRefresh() override { Click(viewer_->Refresh); }

  std::vector<std::string> JobRows() override {
    std::vector<std::string> rows;
    const auto count = static_cast<int>(SendMessageW(viewer_->Jobs, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
      std::string text;
      for (std::size_t column = 0; column < kViewerForm.JobColumns.size(); ++column) {
        if (column) text += '|';
        wchar_t cell[256] = L"";
        LVITEMW item{};
        item.iSubItem = static_cast<int>(column);
        item.pszText = cell;
        item.cchTextMax = 256;
        SendMessageW(viewer_->Jobs, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        text += Utf8Of(cell);
      }
      rows.push_back(text);
    }
    return rows;
  }
  void SelectJob(int row) override {
    LVITEMW selected{};
    selected.stateMask = selected.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(viewer_->Jobs, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&selected));
  }
  int SelectedJob() override {
    return static_cast<int>(SendMessageW(viewer_->Jobs, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  }
  void ShowLastJob() override {
    const auto count = SendMessageW(viewer_->Jobs, LVM_GETITEMCOUNT, 0, 0);
    SendMessageW(viewer_->Jobs, LVM_ENSUREVISIBLE, static_cast<WPARAM>(count - 1), FALSE);
  }
  int FirstJobShown() override { return static_cast<int>(SendMessageW(viewer_->Jobs, LVM_GETTOPINDEX, 0, 0)); }

  void ChooseCodePage(int codePage) override {
    const auto count = SendMessageW(viewer_->CodePage, CB_GETCOUNT, 0, 0);
    for (LRESULT index = 0; index < count; ++index)
      if (SendMessageW(viewer_->CodePage, CB_GETITEMDATA, static_cast<WPARAM>(index), 0) == codePage)
        SendMessageW(viewer_->CodePage, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Command(TTCPServerLogViewer::kCodePageId, CBN_SELCHANGE, viewer_->CodePage);
  }
  int ShownCodePage() override {
    const auto index = SendMessageW(viewer_->CodePage, CB_GETCURSEL, 0, 0);
    return static_cast<int>(SendMessageW(viewer_->CodePage, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
  }
  std::optional<std::pair<std::uint64_t, std::uint64_t>> FindNext(const std::string& text) override {
    SetWindowTextW(viewer_->SearchText, Utf8ToWide(text).c_str());
    Click(viewer_->FindNext);
    const auto& match = viewer_->Logic().Document()->CurrentMatch();
    if (!match) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>{match->Offset, match->End()};
  }

  void AnswerQuestions(bool yes) override { boxes_.Yes = yes; }
  std::vector<TShownBox> TakeBoxes() override { return boxes_.Take(); }

 private:
  static std::wstring Utf8ToWide(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                             wide.data(), static_cast<int>(wide.size()))));
    return wide;
  }
  void Command(int id, int code, HWND control) {
    SendMessageW(viewer_->Handle(), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
    Pump();
  }
  void Click(HWND button) { Command(GetDlgCtrlID(button), BN_CLICKED, button); }

  TLogViewerSettings settings_;
  TBoxWatch boxes_;
  std::unique_ptr<TTCPServerLogViewer> viewer_;
};

}  // namespace

std::unique_ptr<IViewerDriver> MakeViewerDriver(const TLogViewerSettings& settings, std::string& skipWhy) {
  if (CanCreateWindows()) return std::make_unique<TWin32ViewerDriver>(settings);
  skipWhy = "no display to create windows on";
  return nullptr;
}

}  // namespace orvel::test
