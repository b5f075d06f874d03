// The viewer's scenarios driven through the Qt window's widgets on the
// offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "manager/qt/OrvelServerLogViewer.h"
#include "manager/qt/TextPane.h"
#include "tests/manager/ViewerScenarios.h"
#include "tests/manager/qt/QtTestSupport.h"

namespace orvel::test {
namespace {

// Warning and Information both come out as Other.
TBoxIcon IconOf(QMessageBox::Icon icon) {
  switch (icon) {
    case QMessageBox::NoIcon: return TBoxIcon::None;
    case QMessageBox::Question: return TBoxIcon::Question;
    case QMessageBox::Critical: return TBoxIcon::Error;
    default: return TBoxIcon::Other;
  }
}

// Open has to come first: the other calls use viewer_ without a check, and after Destroy it is
// null until the next Open.
class TQtViewerDriver final : public IViewerDriver {
 public:
  explicit TQtViewerDriver(const TLogViewerSettings& settings) : settings_(settings) {
    // Every message box is answered from inside the event loop it runs.
    QObject::connect(&boxWatch_, &QTimer::timeout, [this] { AnswerBox(); });
    boxWatch_.start(10);
  }

  // The placement is restored before the window is shown, so it first appears where it was left. A
  // second Open replaces the earlier viewer.
  void Open(const std::string& mask) override {
    viewer_ = std::make_unique<TTCPServerLogViewer>(settings_);
    viewer_->Logic().Open(mask);
    viewer_->RestorePlacement();
    viewer_->show();
  }
  // Closing keeps the object, so IsShown and the other queries still work until Destroy.
  void Close() override { viewer_->close(); }
  void Destroy() override { viewer_.reset(); }
  bool IsShown() override { return viewer_->isVisible(); }

  std::string Caption() override { return viewer_->windowTitle().toStdString(); }
  bool ArchiveEnabled() override { return viewer_->MoveLogFilesToArchive->isEnabled(); }
  std::vector<std::string> Listed() override {
    std::vector<std::string> names;
    for (int row = 0; row < viewer_->Logs->count(); ++row)
      names.push_back(viewer_->Logs->item(row)->text().toStdString());
    return names;
  }
  std::string Count() override { return viewer_->StatusBar->findChild<QLabel*>()->text().toStdString(); }
  // The assertion leaves only this method when the name is missing or listed twice; the scenario
  // itself runs on with the failure recorded.
  void Select(const std::string& name) override {
    const auto found = viewer_->Logs->findItems(QString::fromStdString(name), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name;
    viewer_->Logs->setCurrentItem(found.front());
  }
  std::vector<std::string> Pane() override {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < viewer_->Log->LineCount(); ++i)
      lines.push_back(viewer_->Log->LineText(i).toStdString());
    return lines;
  }

  void ClickArchive() override { QTest::mouseClick(viewer_->MoveLogFilesToArchive, Qt::LeftButton); }
  void ClickRefresh() override { QTest::mouseClick(viewer_->Refresh, Qt::LeftButton); }

  std::vector<std::string> JobRows() override { return ModelRows(*viewer_->Jobs->model()); }
  void SelectJob(int row) override { viewer_->Jobs->setCurrentIndex(viewer_->Jobs->model()->index(row, 0)); }
  // Gives -1 when no job is selected, the row of an invalid index.
  int SelectedJob() override { return viewer_->Jobs->currentIndex().row(); }
  void ShowLastJob() override { viewer_->Jobs->scrollToBottom(); }
  // The row at the top edge of the table's viewport, or -1 when there is none.
  int FirstJobShown() override { return viewer_->Jobs->rowAt(0); }

  void ChooseCodePage(int codePage) override {
    const int index = viewer_->CodePage->findData(codePage);
    ASSERT_GE(index, 0) << codePage;
    viewer_->CodePage->setCurrentIndex(index);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so it
    // is emitted here by hand.
    emit viewer_->CodePage->activated(index);
  }
  int ShownCodePage() override { return viewer_->CodePage->currentData().toInt(); }
  // Returns the match as its start and the offset just past it, read from the document after the
  // click, or nothing when there is no current match.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> FindNext(const std::string& text) override {
    viewer_->SearchText->setText(QString::fromStdString(text));
    QTest::mouseClick(viewer_->FindNext, Qt::LeftButton);
    const auto& match = viewer_->Logic().Document()->CurrentMatch();
    if (!match) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>{match->Offset, match->End()};
  }

  void AnswerQuestions(bool yes) override { yes_ = yes; }
  // Hands over the boxes gathered so far and leaves the list empty, so each box is reported once.
  std::vector<TShownBox> TakeBoxes() override { return std::exchange(boxes_, {}); }

 private:
  // Runs on every timer tick, mostly with no box up. Other modal windows fail the cast and are
  // left alone.
  void AnswerBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    const QMessageBox::StandardButton question = yes_ ? QMessageBox::Yes : QMessageBox::No;
    // A question gets the chosen Yes or No; a box without that button is a plain notice and gets
    // Ok. With neither, the box stays open.
    QAbstractButton* answer = box->button(question) ? box->button(question) : box->button(QMessageBox::Ok);
    if (answer == nullptr) return;
    QPushButton* byDefault = box->defaultButton();
    // The last field records whether No is the default button. The entry is stored before the
    // click, because the click lets the code that opened the box go on and perhaps destroy it.
    boxes_.push_back({box->windowTitle().toStdString(), box->text().toStdString(), IconOf(box->icon()),
                      byDefault != nullptr && box->standardButton(byDefault) == QMessageBox::No});
    answer->click();
  }

  TLogViewerSettings settings_;
  std::unique_ptr<TTCPServerLogViewer> viewer_;
  QTimer boxWatch_;
  // Questions are answered with Yes until a scenario calls AnswerQuestions.
  bool yes_ = true;
  std::vector<TShownBox> boxes_;
};

}  // namespace

// The string parameter stays unnamed because this driver can always be made and leaves nothing in
// it.
std::unique_ptr<IViewerDriver> MakeViewerDriver(const TLogViewerSettings& settings, std::string&) {
  return std::make_unique<TQtViewerDriver>(settings);
}

}  // namespace orvel::test
