// The Win32 viewer's large-file figures, the cases of the Qt benchmark:
// a large printout (first screen, the line index in the background, Go to
// end, Refresh and Follow after appended bytes, a search finding nothing and
// one stopped by Esc, peak memory), LF-only lines, a job index of a million
// jobs, and the first screen and a refresh of a printout. Needs a display
// (under Wine: an X server):
//   ViewerOpenBenchWin32 [megabytes] [large megabytes]   (default 100, none)
// Each case runs in a process of its own, started as
//   ViewerOpenBenchWin32 --case large|lf-only|jobs|printout megabytes
// since Windows keeps a process's peak working set for its whole life.
// The viewer runs modally, as for the operator: the benchmark's steps are
// messages in the viewer's own message loop, so that its keys and its timer
// work as they do there.

#include <windows.h>

#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "bench/ViewerBench.h"
#include "common/OrvelServerLog.h"
#include "manager/JobTable.h"
#include "manager/TextLines.h"
#include "manager/win32/OrvelServerLogViewer.h"
#include "manager/win32/TextPane.h"
#include "manager/win32/WideText.h"
#include "platform/FilePath.h"

namespace {

using orvel::TTCPServerLogViewer;
using orvel::bench::Clock;
using orvel::bench::MillisecondsSince;
using orvel::bench::WritePrintout;

// This process's working set now and at its peak, and its peak private
// bytes (what the page file would have to hold), in MiB.
struct TMemory {
  double WorkingSetMiB = 0;
  double PeakWorkingSetMiB = 0;
  double PeakPrivateMiB = 0;
};

TMemory Memory() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return {};
  constexpr double kMiB = 1 << 20;
  return {static_cast<double>(counters.WorkingSetSize) / kMiB, static_cast<double>(counters.PeakWorkingSetSize) / kMiB,
          static_cast<double>(counters.PeakPagefileUsage) / kMiB};
}

// Prints a case's figures with the peak private bytes and removes its file;
// whether the case ran to its end.
template <class TFigures>
bool Report(bool finished, const TFigures& figures, const std::filesystem::path& file) {
  Print(figures);
  std::printf("  peak private bytes: %.0f MiB\n", Memory().PeakPrivateMiB);
  std::filesystem::remove(file);
  return finished;
}

// Steps run one after another as messages to a hidden window of their own,
// inside whatever message loop runs. A step that returns false is asked
// again a timer tick later; the loop meanwhile paints and runs the viewer's
// timer. A step that throws ends the script and closes the viewer.
class TScript {
 public:
  using TStep = std::function<bool()>;

  explicit TScript(HWND viewer) : viewer_(viewer) {
    static const bool registered = [] {
      WNDCLASSW windowClass{};
      windowClass.lpfnWndProc = &TScript::WindowProc;
      windowClass.hInstance = GetModuleHandleW(nullptr);
      windowClass.lpszClassName = kClassName;
      return RegisterClassW(&windowClass) != 0;
    }();
    if (registered)
      window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                                nullptr);
    if (!window_) throw std::runtime_error("Cannot create the benchmark's message window");
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~TScript() { DestroyWindow(window_); }
  TScript(const TScript&) = delete;
  TScript& operator=(const TScript&) = delete;

  TScript& Then(TStep step) {
    steps_.push_back(std::move(step));
    return *this;
  }
  void Start() { PostMessageW(window_, kRunMessage, 0, 0); }
  // True once every step ran without failing.
  bool Finished() const { return steps_.empty() && !failed_; }

 private:
  static constexpr wchar_t kClassName[] = L"OrvelViewerBenchScript";
  static constexpr UINT kRunMessage = WM_APP + 1;
  static constexpr UINT_PTR kRetryTimer = 1;

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* script = reinterpret_cast<TScript*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (script && (message == kRunMessage || (message == WM_TIMER && wParam == kRetryTimer))) {
      KillTimer(window, kRetryTimer);
      script->RunNext();
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  void RunNext() {
    if (steps_.empty()) return;
    try {
      if (!steps_.front()()) {
        SetTimer(window_, kRetryTimer, 1, nullptr);
        return;
      }
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "%s\n", failure.what());
      failed_ = true;
      steps_.clear();
      PostMessageW(viewer_, WM_CLOSE, 0, 0);
      return;
    }
    steps_.pop_front();
    if (!steps_.empty()) Start();
  }

  HWND viewer_;
  HWND window_ = nullptr;
  std::deque<TStep> steps_;
  bool failed_ = false;
};

orvel::TLogViewerSettings SettingsFor(const std::filesystem::path& dir) {
  return {orvel::platform::TextOfPath(dir) + "\\", orvel::platform::TextOfPath(dir / "placement.INI")};
}

std::string TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return orvel::AnsiTextOf(text);
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A control's notification, as the control sends it to the viewer.
void Notify(TTCPServerLogViewer& viewer, int id, HWND control, WORD notification = BN_CLICKED) {
  SendMessageW(viewer.Handle(), WM_COMMAND, MAKEWPARAM(id, notification), reinterpret_cast<LPARAM>(control));
}

void SetCheckBox(TTCPServerLogViewer& viewer, int id, HWND box, bool on) {
  SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  Notify(viewer, id, box);
}

// Runs action and waits until the text pane has painted what it changed;
// the milliseconds it took.
double PaintedAfter(TTCPServerLogViewer& viewer, const std::function<void()>& action) {
  const auto start = Clock::now();
  action();
  UpdateWindow(viewer.Log().Handle());
  UpdateWindow(viewer.Jobs);
  return MillisecondsSince(start);
}

// Lists the printouts and selects the first, as a click in the list does;
// the milliseconds to its first screen.
double ShowFirstPrintout(TTCPServerLogViewer& viewer) {
  return PaintedAfter(viewer, [&] {
    viewer.Logic().Open("*.mon");
    SendMessageW(viewer.Logs, LB_SETCURSEL, 0, 0);
    Notify(viewer, TTCPServerLogViewer::kLogsId, viewer.Logs, LBN_SELCHANGE);
  });
}

// Ctrl+End in the text pane, with Ctrl held in the thread's key state.
void GoToEnd(TTCPServerLogViewer& viewer) {
  BYTE keys[256]{};
  GetKeyboardState(keys);
  keys[VK_CONTROL] |= 0x80;
  SetKeyboardState(keys);
  SendMessageW(viewer.Log().Handle(), WM_KEYDOWN, VK_END, 0);
  keys[VK_CONTROL] &= 0x7F;
  SetKeyboardState(keys);
}

// Shows the viewer modally while script runs, the script's last step
// closing it; false when a step failed or the viewer closed before the end.
bool RunModal(TTCPServerLogViewer& viewer, TScript& script) {
  script.Then([&] {
    PostMessageW(viewer.Handle(), WM_CLOSE, 0, 0);
    return true;
  });
  viewer.RestorePlacement();
  script.Start();
  viewer.ShowModal();
  if (!script.Finished()) std::fprintf(stderr, "the viewer closed before the benchmark's end\n");
  return script.Finished();
}

bool LargePrintout(const std::filesystem::path& dir, std::size_t megabytes) {
  orvel::bench::TLargePrintoutFigures figures;
  const std::filesystem::path printout = orvel::bench::WriteLargePrintout(dir, megabytes, figures);
  figures.BeforeMiB = Memory().WorkingSetMiB;
  TTCPServerLogViewer viewer(nullptr, SettingsFor(dir));
  TScript script(viewer.Handle());
  Clock::time_point mark;
  std::string lastStatus;
  std::size_t linesBefore = 0;
  script.Then([&] {
    figures.FirstScreenMs = ShowFirstPrintout(viewer);
    mark = Clock::now();
    return true;
  });
  script.Then([&] {
    const std::string status = TextOf(viewer.TextStatusBar);
    if (status != lastStatus && Contains(status, "Reading lines")) ++figures.ProgressTexts;
    lastStatus = status;
    if (viewer.Logic().Indexing()) return false;
    figures.IndexMs = MillisecondsSince(mark);
    figures.Lines = viewer.Log().LineCount();
    return true;
  });
  script.Then([&] {
    figures.EndMs = PaintedAfter(viewer, [&] { GoToEnd(viewer); });
    figures.EndTopLine = viewer.Log().TopLine();
    WritePrintout(printout, 1 << 20, true);
    figures.RefreshMs = PaintedAfter(viewer, [&] { Notify(viewer, TTCPServerLogViewer::kRefreshId, viewer.Refresh); });
    figures.PlaceKept = !viewer.Log().Viewport().ShowsEnd();
    PaintedAfter(viewer, [&] { GoToEnd(viewer); });
    SetCheckBox(viewer, TTCPServerLogViewer::kFollowId, viewer.Follow, true);
    linesBefore = viewer.Log().LineCount();
    std::ofstream(printout, std::ios::binary | std::ios::app) << orvel::bench::kAppendedLine;
    mark = Clock::now();
    return true;
  });
  script.Then([&] {
    if (viewer.Log().LineCount() <= linesBefore) return false;
    UpdateWindow(viewer.Log().Handle());
    figures.FollowMs = MillisecondsSince(mark);
    figures.FollowAtEnd = viewer.Log().Viewport().ShowsEnd();
    SetCheckBox(viewer, TTCPServerLogViewer::kFollowId, viewer.Follow, false);
    SetWindowTextW(viewer.SearchText, orvel::DisplayTextOf(orvel::bench::kMissingText).c_str());
    Notify(viewer, TTCPServerLogViewer::kFindNextId, viewer.FindNext);
    mark = Clock::now();
    return true;
  });
  script.Then([&] {
    figures.SearchProgress += Contains(TextOf(viewer.TextStatusBar), "Searching") ? 1 : 0;
    if (viewer.Logic().Searching()) return false;
    figures.SearchMs = MillisecondsSince(mark);
    figures.SearchStatus = TextOf(viewer.TextStatusBar);
    Notify(viewer, TTCPServerLogViewer::kFindNextId, viewer.FindNext);
    mark = Clock::now();
    return true;
  });
  script.Then([&] { return MillisecondsSince(mark) >= 200; });
  // Esc goes through the viewer's message loop, as a key the operator pressed.
  script.Then([&] {
    PostMessageW(viewer.SearchText, WM_KEYDOWN, VK_ESCAPE, 0);
    mark = Clock::now();
    return true;
  });
  script.Then([&] {
    figures.EscMs = MillisecondsSince(mark);
    figures.SearchingAfterEsc = viewer.Logic().Searching();
    figures.OpenAfterEsc = viewer.IsOpen();
    figures.PeakMiB = Memory().PeakWorkingSetMiB;
    return true;
  });
  return Report(RunModal(viewer, script), figures, printout);
}

bool LfOnlyPrintout(const std::filesystem::path& dir, std::size_t megabytes) {
  const std::filesystem::path printout = dir / orvel::bench::kLfOnlyPrintoutName;
  orvel::bench::WriteLfOnlyPrintout(printout, megabytes << 20);
  orvel::bench::TLfOnlyFigures figures;
  figures.Megabytes = megabytes;
  figures.BeforeMiB = Memory().WorkingSetMiB;
  TTCPServerLogViewer viewer(nullptr, SettingsFor(dir));
  TScript script(viewer.Handle());
  Clock::time_point indexStart;
  script.Then([&] {
    figures.FirstScreenMs = ShowFirstPrintout(viewer);
    indexStart = Clock::now();
    return true;
  });
  script.Then([&] {
    if (viewer.Logic().Indexing()) return false;
    figures.IndexMs = MillisecondsSince(indexStart);
    figures.Lines = viewer.Log().LineCount();
    figures.PeakMiB = Memory().PeakWorkingSetMiB;
    return true;
  });
  return Report(RunModal(viewer, script), figures, printout);
}

// What reading the job index into the viewer's table takes without a window.
double ReadJobIndexMs(const std::filesystem::path& index, std::uint64_t printoutBytes) {
  const auto start = Clock::now();
  std::ifstream in(index, std::ios::binary);
  orvel::TJobTableReader reader(printoutBytes);
  std::string buffer(1 << 20, '\0');
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
    reader.Add(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  const orvel::TJobTable table = reader.Finish();
  return MillisecondsSince(start);
}

bool MillionJobs(const std::filesystem::path& dir) {
  const std::filesystem::path printout = dir / orvel::bench::kJobsPrintoutName;
  const std::filesystem::path index = dir / orvel::bench::kJobIndexName;
  WritePrintout(printout, orvel::bench::kJobsPrintoutBytes, false);
  orvel::bench::WriteJobIndex(index, std::filesystem::file_size(printout), orvel::bench::kMillionJobs);
  orvel::bench::TMillionJobsFigures figures;
  figures.BeforeMiB = Memory().WorkingSetMiB;
  TTCPServerLogViewer viewer(nullptr, SettingsFor(dir));
  TScript script(viewer.Handle());
  Clock::time_point listStart;
  script.Then([&] {
    listStart = Clock::now();
    figures.FirstScreenMs = ShowFirstPrintout(viewer);
    return true;
  });
  // A large index is read on a worker while the window goes on.
  script.Then([&] {
    if (viewer.Logic().ReadingJobs()) return false;
    figures.ListShownMs = MillisecondsSince(listStart);
    figures.SelectMs = PaintedAfter(viewer, [&] {
      const auto job = static_cast<int>(orvel::bench::kMillionJobs / 2);
      ListView_SetItemState(viewer.Jobs, job, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    });
    figures.Jobs = viewer.Logic().Jobs().Count();
    figures.PeakMiB = Memory().PeakWorkingSetMiB;
    return true;
  });
  const bool finished = RunModal(viewer, script);
  const double readAlone = ReadJobIndexMs(index, std::filesystem::file_size(printout));
  std::filesystem::remove(index);
  const bool reported = Report(finished, figures, printout);
  std::printf("  the index read alone, without the window: %.0f ms\n", readAlone);
  return reported;
}

// A printout's first screen and a refresh after 1 MB more, beside what
// reading the file and splitting it into lines take alone.
bool Printout(const std::filesystem::path& dir, std::size_t megabytes) {
  const std::filesystem::path printout = dir / "06000.mon";
  WritePrintout(printout, megabytes << 20, false);
  TTCPServerLogViewer viewer(nullptr, SettingsFor(dir));
  TScript script(viewer.Handle());
  double open = 0;
  double refresh = 0;
  std::size_t painted = 0;
  script.Then([&] {
    open = ShowFirstPrintout(viewer);
    painted = viewer.Log().PaintedLines();
    WritePrintout(printout, 1 << 20, true);
    refresh = PaintedAfter(viewer, [&] { Notify(viewer, TTCPServerLogViewer::kRefreshId, viewer.Refresh); });
    return true;
  });
  const bool finished = RunModal(viewer, script);
  const auto readStart = Clock::now();
  std::string content = orvel::LoadFileShared(orvel::platform::TextOfPath(printout));
  const double read = MillisecondsSince(readStart);
  const auto indexStart = Clock::now();
  orvel::TTextLines lines;
  lines.Assign(std::move(content));
  const double index = MillisecondsSince(indexStart);
  std::printf("\nprintout: %llu bytes, %zu lines, %zu painted\n",
              static_cast<unsigned long long>(std::filesystem::file_size(printout)), lines.LineCount(), painted);
  std::printf("reading the file alone:          %.0f ms\n", read);
  std::printf("splitting it into lines alone:   %.0f ms\n", index);
  std::printf("open and select to first screen: %.0f ms\n", open);
  std::printf("refresh after 1 MB appended:     %.0f ms\n", refresh);
  std::filesystem::remove(printout);
  return finished;
}

bool RunCase(const std::string& name, const std::filesystem::path& dir, std::size_t megabytes) {
  if (name == "large") return LargePrintout(dir, megabytes);
  if (name == "lf-only") return LfOnlyPrintout(dir, megabytes);
  if (name == "jobs") return MillionJobs(dir);
  if (name == "printout") return Printout(dir, megabytes);
  throw std::invalid_argument("unknown case " + name);
}

// This program again, for one case; its exit code.
DWORD RunCaseProcess(const std::string& name, std::size_t megabytes) {
  std::fflush(stdout);
  wchar_t self[MAX_PATH]{};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command =
      L"\"" + std::wstring(self) + L"\" --case " + orvel::WideAnsiText(name) + L" " + std::to_wstring(megabytes);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
    throw std::runtime_error("Cannot start the case " + name);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orvel-viewer-bench";
  const bool oneCase = argc == 4 && std::strcmp(argv[1], "--case") == 0;
  try {
    std::filesystem::create_directories(dir);
    if (oneCase) return RunCase(argv[2], dir, std::strtoul(argv[3], nullptr, 10)) ? 0 : 1;
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    const std::size_t largeMegabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
    DWORD failures = 0;
    if (largeMegabytes > 0) failures += RunCaseProcess("large", largeMegabytes) != 0;
    failures += RunCaseProcess("lf-only", megabytes) != 0;
    failures += RunCaseProcess("jobs", megabytes) != 0;
    failures += RunCaseProcess("printout", megabytes) != 0;
    std::filesystem::remove_all(dir);
    return failures == 0 ? 0 : 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    if (!oneCase) std::filesystem::remove_all(dir);
    return 1;
  }
}
