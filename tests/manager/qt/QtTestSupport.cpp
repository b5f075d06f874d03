/*
 * Lets a test deal with modal windows, whose event loops block the code that opened them. A short
 * timer keeps looking for the active modal widget and hands it to a callback until one accepts it,
 * so the answer has to be arranged before the action that opens the window. The remaining helpers
 * fill in a file dialog and turn an item model into plain strings for comparing.
 */
#include "tests/manager/qt/QtTestSupport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace orvel::test {
namespace {

// Each shot arms the next one only when the callback has not accepted the window, so an accepted
// window ends the polling. The timer also fires inside a modal window's own event loop.
void PollForModal(std::function<bool(QWidget*)> handled) {
  QTimer::singleShot(10, [handled] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !handled(modal)) PollForModal(handled);
  });
}

}  // namespace

std::shared_ptr<TAnsweredBox> AnswerNextMessageBox(QMessageBox::StandardButton answer) {
  auto record = std::make_shared<TAnsweredBox>();
  PollForModal([record, answer](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr || box->button(answer) == nullptr) return false;
    // Everything is recorded before the click, since the click ends the box and its owner may then
    // destroy it.
    record->Seen = true;
    record->Title = box->windowTitle();
    record->Text = box->text();
    record->Icon = box->icon();
    record->DefaultButton = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
    box->button(answer)->click();
    return true;
  });
  return record;
}

void WhenModalWindowOpens(std::function<void(QWidget*)> action) {
  PollForModal([action](QWidget* modal) {
    if (qobject_cast<QMessageBox*>(modal) != nullptr) return false;
    action(modal);
    return true;
  });
}

bool ChooseFile(QFileDialog& dialog, const std::string& path) {
  auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
  if (name == nullptr) {
    dialog.reject();
    return false;
  }
  name->setText(QString::fromStdString(path));
  // accept is protected in QFileDialog but public in QDialog, and being virtual it still runs the
  // file dialog's version.
  static_cast<QDialog&>(dialog).accept();
  return true;
}

std::vector<std::string> ModelRows(const QAbstractItemModel& model) {
  std::vector<std::string> rows;
  for (int row = 0; row < model.rowCount(); ++row) {
    std::string text;
    for (int column = 0; column < model.columnCount(); ++column) {
      if (column) text += '|';
      text += model.index(row, column).data().toString().toStdString();
    }
    rows.push_back(text);
  }
  return rows;
}

}  // namespace orvel::test
