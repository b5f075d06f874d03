#pragma once
// What the viewer's scenarios need of a toolkit: a driver that opens the
// real viewer window over a program folder, works its controls as the
// operator does and reads back what they show. Each toolkit's test program
// links one implementation of MakeViewerDriver (qt/QtViewerDriver.cpp,
// win32/Win32ViewerDriver.cpp); ViewerScenarios.cpp runs the same table of
// scenarios against it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "manager/LogViewerSettings.h"

namespace orvel::test {

enum class TBoxIcon { None, Question, Error, Other };

// A message box the driver answered: texts as UTF-8 with line breaks as
// "\n".
struct TShownBox {
  std::string Caption;
  std::string Text;
  TBoxIcon Icon = TBoxIcon::None;
  bool NoIsDefault = false;
};

class IViewerDriver {
 public:
  virtual ~IViewerDriver() = default;

  // Opens and shows a viewer of the files matching mask.
  virtual void Open(const std::string& mask) = 0;
  // Closes the window as the operator does; the viewer object stays until
  // Destroy.
  virtual void Close() = 0;
  virtual void Destroy() = 0;
  virtual bool IsShown() = 0;

  virtual std::string Caption() = 0;
  virtual bool ArchiveEnabled() = 0;
  virtual std::vector<std::string> Listed() = 0;
  virtual std::string Count() = 0;
  virtual void Select(const std::string& name) = 0;
  // The pane's lines as shown, UTF-8.
  virtual std::vector<std::string> Pane() = 0;

  virtual void ClickArchive() = 0;
  virtual void ClickRefresh() = 0;

  // The job list's rows, cells joined by '|'.
  virtual std::vector<std::string> JobRows() = 0;
  virtual void SelectJob(int row) = 0;
  virtual int SelectedJob() = 0;
  virtual void ShowLastJob() = 0;
  virtual int FirstJobShown() = 0;

  // The code page chosen in the tool row, by number (852, 1250, 28592...).
  virtual void ChooseCodePage(int codePage) = 0;
  virtual int ShownCodePage() = 0;
  // Types the text into the search field and clicks Find next; the match's
  // bytes in the file, if any.
  virtual std::optional<std::pair<std::uint64_t, std::uint64_t>> FindNext(const std::string& text) = 0;

  // Questions are answered Yes, or No once told so; every other box OK.
  virtual void AnswerQuestions(bool yes) = 0;
  // The boxes answered since the last call.
  virtual std::vector<TShownBox> TakeBoxes() = 0;
};

// The toolkit's driver for viewers opened with settings; null, with the
// reason in skipWhy, where its windows cannot be made.
std::unique_ptr<IViewerDriver> MakeViewerDriver(const TLogViewerSettings& settings, std::string& skipWhy);

}  // namespace orvel::test
