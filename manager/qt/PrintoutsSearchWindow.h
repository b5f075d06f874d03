#pragma once
// The "Find in all printouts" window in Qt: draws kPrintoutsSearchForm and
// forwards its events to TPrintoutsSearchLogic.

#include <QDialog>

#include "manager/PrintoutsSearchLogic.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QResizeEvent;
class QPushButton;
class QTableView;
class QTimer;

namespace orvel {

class TPrintoutsSearchWindow : public QDialog, private IPrintoutsSearchView {
  Q_OBJECT

 public:
  TPrintoutsSearchWindow(const std::string& programDirectory, TPrintoutsSearchLogic::TCodePageOf codePageOf,
                         TPrintoutsSearchLogic::TOpenAt openAt, QWidget* parent = nullptr);

  TPrintoutsSearchLogic& Logic() { return logic_; }

  QLineEdit* Needle;
  QCheckBox* MatchCase;
  QPushButton* Find;
  QPushButton* Stop;
  QLineEdit* From;
  QLineEdit* To;
  QLineEdit* Peer;
  QTableView* Results;
  QLabel* Status;

 public slots:
  // Closing the window stops its search, so that no hidden window reads on.
  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowRows(std::size_t count) override;
  void ShowStatus(const std::string& text) override;
  void EnableFind(bool enabled) override;
  void EnableStop(bool enabled) override;
  void SetTicking(bool on) override;
  void ShowErrorMessage(const std::string& text, const std::string& caption) override;
  void FindClick();

  class TResultsModel* model_;
  QTimer* tick_;
  TPrintoutsSearchLogic logic_;
};

}  // namespace orvel
