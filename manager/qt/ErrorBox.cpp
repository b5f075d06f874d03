#include "manager/qt/ErrorBox.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace orvel {

QString DisplayTextOf(const std::string& bytes) {
  const std::u16string text = DisplayTextUtf16(bytes);
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

void ShowErrorBox(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), DisplayTextOf(ErrorBoxText(message)),
                  QMessageBox::Ok);
  box.setObjectName("ErrorBox");
  box.exec();
}

}  // namespace orvel
