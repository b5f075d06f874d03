#pragma once
// The "Find in all printouts" window in Win32: draws kPrintoutsSearchForm
// and forwards its events to TPrintoutsSearchLogic. A window owned by the
// printout viewer, on its thread.

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "manager/PrintoutsSearchLogic.h"

namespace orvel {

// The object owns its window; closing the window hides it and stops the
// search it runs. The window goes with the object or with its owner.
class TPrintoutsSearchWindow : private IPrintoutsSearchView {
 public:
  // The child windows' identifiers.
  enum : int {
    kNeedleId = 201,
    kMatchCaseId,
    kFindId,
    kStopId,
    kFromId,
    kToId,
    kPeerId,
    kResultsId,
    kStatusId,
  };

  TPrintoutsSearchWindow(HWND owner, const std::string& programDirectory,
                         TPrintoutsSearchLogic::TCodePageOf codePageOf, TPrintoutsSearchLogic::TOpenAt openAt);
  virtual ~TPrintoutsSearchWindow();
  TPrintoutsSearchWindow(const TPrintoutsSearchWindow&) = delete;
  TPrintoutsSearchWindow& operator=(const TPrintoutsSearchWindow&) = delete;

  HWND Handle() const { return window_; }
  TPrintoutsSearchLogic& Logic() { return logic_; }
  // False once the window is gone with its owner.
  bool IsOpen() const { return window_ != nullptr; }

  // Shows the window in front with the focus in the text to find.
  void Show();
  // The window's keys (Return finds, Esc stops or closes, Tab moves), for
  // the message loop that runs it; true when the message was taken.
  bool TakeMessage(MSG& message);

  HWND Needle = nullptr;
  HWND MatchCase = nullptr;
  HWND Find = nullptr;
  HWND Stop = nullptr;
  HWND From = nullptr;
  HWND To = nullptr;
  HWND Peer = nullptr;
  // A list view that asks for the rows it shows: there may be 100,000.
  HWND Results = nullptr;
  HWND Status = nullptr;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateChildren();
  void CreateResults();
  void Layout();
  void Command(int id);
  LRESULT Notify(const NMHDR& header);
  void FindClick();
  void Close();

  void ShowRows(std::size_t count) override;
  void ShowStatus(const std::string& text) override;
  void EnableFind(bool enabled) override;
  void EnableStop(bool enabled) override;
  void SetTicking(bool on) override;
  void ShowErrorMessage(const std::string& text, const std::string& caption) override;

  static constexpr UINT_PTR kTickTimer = 1;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  std::size_t rowCount_ = 0;
  // The text of the cell the list view asked for last.
  std::wstring cell_;
  TPrintoutsSearchLogic logic_;
};

}  // namespace orvel
