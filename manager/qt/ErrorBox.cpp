/*
 * Shows a message in a modal box, at once or from the event loop.
 */
#include "manager/qt/ErrorBox.h"

#include <QMessageBox>
#include <QTimer>

#include "platform/ProgramFile.h"

namespace orvel {

QString DisplayTextOf(const std::string& bytes) {
  const std::u16string text = DisplayTextUtf16(bytes);
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

void ShowErrorBox(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, DisplayTextOf(platform::ApplicationTitle(platform::ProgramFileName())),
                  DisplayTextOf(ErrorBoxText(message)), QMessageBox::Ok);
  box.setObjectName("ErrorBox");
  box.exec();
}

void ShowErrorBoxLater(const std::string& message) {
  // The zero timer fires once control is back in the event loop, after the caller has returned, so
  // the message is captured by value.
  QTimer::singleShot(0, [message] { ShowErrorBox(message); });
}

}  // namespace orvel
