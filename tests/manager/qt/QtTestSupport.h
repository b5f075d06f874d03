#pragma once
// Helpers for driving the manager's windows in tests on the offscreen
// platform.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMessageBox>

class QAbstractItemModel;
class QFileDialog;

namespace orvel::test {

// What a message box that a test answered showed.
struct TAnsweredBox {
  bool Seen = false;
  QString Title;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QMessageBox::StandardButton DefaultButton = QMessageBox::NoButton;
};

// Waits, from inside the event loop, for the next modal message box that
// has the button answer, and presses it. The returned record fills in when that happened.
std::shared_ptr<TAnsweredBox> AnswerNextMessageBox(QMessageBox::StandardButton answer);

// Runs action once the next modal window (other than a message box) is up.
void WhenModalWindowOpens(std::function<void(QWidget*)> action);

// Types the full path into the dialog's file name field and accepts it, as
// the operator does. QFileDialog::selectFile is no stand-in: once the field
// has the focus it changes only the directory and keeps the name typed there.
// False, with the dialog cancelled, when it has no such field.
bool ChooseFile(QFileDialog& dialog, const std::string& path);

// The model's rows as shown, each with its cells joined by '|'.
std::vector<std::string> ModelRows(const QAbstractItemModel& model);

}  // namespace orvel::test
