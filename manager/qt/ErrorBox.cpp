#include "manager/qt/ErrorBox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QStringDecoder>

#include <array>
#include "platform/CodePage.h"

namespace orvel {

QString DisplayTextOf(const std::string& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!utf8.hasError()) return text;
  static const std::array<char16_t, 256> codePage = platform::SingleByteCodePageTable(platform::kDefaultCodePage);
  text.clear();
  for (const char c : bytes) text += QChar(codePage[static_cast<unsigned char>(c)]);
  return text;
}

void ShowErrorBox(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), DisplayTextOf(ErrorBoxText(message)),
                  QMessageBox::Ok);
  box.setObjectName("ErrorBox");
  box.exec();
}

}  // namespace orvel
