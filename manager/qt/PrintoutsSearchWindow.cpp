#include "manager/qt/PrintoutsSearchWindow.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <climits>

#include "manager/EventHandler.h"
#include "manager/LogViewerLogic.h"
#include "manager/PrintoutsSearchForm.h"
#include "manager/qt/PixelFont.h"

namespace orvel {
namespace {

constexpr TPrintoutsSearchFormDescription kForm = kPrintoutsSearchForm;

QString WindowText(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

void Place(QWidget* widget, const TControlDescription& control) {
  widget->setObjectName(control.Name);
  widget->setGeometry(control.Place.Left, control.Place.Top, control.Place.Width, control.Place.Height);
}

}  // namespace

// The rows, made from the logic's results only when the view asks for them.
class TResultsModel final : public QAbstractTableModel {
 public:
  TResultsModel(const TPrintoutsSearchLogic& logic, QObject* parent) : QAbstractTableModel(parent), logic_(logic) {}

  void Show(std::size_t count) {
    beginResetModel();
    count_ = static_cast<int>(std::min<std::size_t>(count, INT_MAX));
    endResetModel();
  }
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : count_; }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(kForm.Columns.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const TJobColumn& column = kForm.Columns[static_cast<std::size_t>(index.column())];
    if (role == Qt::TextAlignmentRole)
      return QVariant::fromValue(Qt::AlignVCenter | (column.RightAligned ? Qt::AlignRight : Qt::AlignLeft));
    if (role != Qt::DisplayRole) return {};
    return WindowText(logic_.Cell(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(index.column())));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return QString::fromUtf8(kForm.Columns[static_cast<std::size_t>(section)].Title);
  }

 private:
  const TPrintoutsSearchLogic& logic_;
  int count_ = 0;
};

TPrintoutsSearchWindow::TPrintoutsSearchWindow(const std::string& programDirectory,
                                               TPrintoutsSearchLogic::TCodePageOf codePageOf,
                                               TPrintoutsSearchLogic::TOpenAt openAt, QWidget* parent)
    : QDialog(parent),
      Needle(new QLineEdit(this)),
      MatchCase(new QCheckBox(QString::fromUtf8(kForm.MatchCase.Caption), this)),
      Find(new QPushButton(QString::fromUtf8(kForm.Find.Caption), this)),
      Stop(new QPushButton(QString::fromUtf8(kForm.Stop.Caption), this)),
      From(new QLineEdit(this)),
      To(new QLineEdit(this)),
      Peer(new QLineEdit(this)),
      Results(new QTableView(this)),
      Status(new QLabel(this)),
      model_(nullptr),
      tick_(new QTimer(this)),
      logic_(*this, programDirectory, std::move(codePageOf), std::move(openAt)) {
  setObjectName(kForm.Name);
  setWindowTitle(QString::fromUtf8(kForm.Caption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  setFont(PixelFont(kViewerForm.Font));
  resize(kForm.Width, kForm.Height);
  Place(Needle, kForm.Needle);
  Needle->setPlaceholderText(QString::fromUtf8(kForm.NeedleCue));
  Place(MatchCase, kForm.MatchCase);
  Place(Find, kForm.Find);
  Place(Stop, kForm.Stop);
  Place(From, kForm.From);
  From->setPlaceholderText(QString::fromUtf8(kForm.FromCue));
  Place(To, kForm.To);
  To->setPlaceholderText(QString::fromUtf8(kForm.ToCue));
  Place(Peer, kForm.Peer);
  Peer->setPlaceholderText(QString::fromUtf8(kForm.PeerCue));
  Results->setObjectName("Results");
  Status->setObjectName("Status");

  model_ = new TResultsModel(logic_, this);
  Results->setModel(model_);
  Results->setSelectionBehavior(QAbstractItemView::SelectRows);
  Results->setSelectionMode(QAbstractItemView::SingleSelection);
  Results->verticalHeader()->hide();
  Results->verticalHeader()->setDefaultSectionSize(kViewerForm.ListItemHeight + 2);
  const QFontMetrics metrics(font());
  for (std::size_t i = 0; i < kForm.Columns.size(); ++i)
    Results->setColumnWidth(static_cast<int>(i),
                            metrics.horizontalAdvance(QString::fromUtf8(kForm.Columns[i].Widest)) + kForm.ColumnPadding);
  Results->horizontalHeader()->setStretchLastSection(true);

  tick_->setInterval(kViewerTickMilliseconds);
  connect(tick_, &QTimer::timeout, this, [this] { RunEventHandler([this] { logic_.Tick(); }); });
  for (QLineEdit* field : {Needle, From, To, Peer}) connect(field, &QLineEdit::returnPressed, this, [this] { FindClick(); });
  connect(Find, &QPushButton::clicked, this, [this] { FindClick(); });
  connect(Stop, &QPushButton::clicked, this, [this] { RunEventHandler([this] { logic_.StopClick(); }); });
  connect(Results, &QTableView::activated, this, [this](const QModelIndex& index) {
    RunEventHandler([this, row = index.row()] { logic_.RowClick(static_cast<std::size_t>(row)); });
  });
  connect(Results, &QTableView::clicked, this, [this](const QModelIndex& index) {
    RunEventHandler([this, row = index.row()] { logic_.RowClick(static_cast<std::size_t>(row)); });
  });
}

// The results and the status take the room the window has below the rows
// of fields.
void TPrintoutsSearchWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Results->setGeometry(0, kForm.ResultsTop, width(), height() - kForm.ResultsTop - kForm.StatusHeight);
  Status->setGeometry(4, height() - kForm.StatusHeight, width() - 8, kForm.StatusHeight);
}

void TPrintoutsSearchWindow::keyPressEvent(QKeyEvent* event) {
  // Esc stops a running search; otherwise it closes the window.
  if (event->key() == Qt::Key_Escape && logic_.Searching()) {
    RunEventHandler([this] { logic_.Escape(); });
    return;
  }
  QDialog::keyPressEvent(event);
}

void TPrintoutsSearchWindow::done(int result) {
  RunEventHandler([this] { logic_.Escape(); });
  QDialog::done(result);
}

void TPrintoutsSearchWindow::FindClick() {
  const std::u16string needle(reinterpret_cast<const char16_t*>(Needle->text().utf16()),
                              static_cast<std::size_t>(Needle->text().size()));
  RunEventHandler([&] {
    logic_.FindClick(needle, MatchCase->isChecked(), Utf8(From->text()), Utf8(To->text()), Utf8(Peer->text()));
  });
}

void TPrintoutsSearchWindow::ShowRows(std::size_t count) { model_->Show(count); }
void TPrintoutsSearchWindow::ShowStatus(const std::string& text) { Status->setText(WindowText(text)); }
void TPrintoutsSearchWindow::EnableFind(bool enabled) { Find->setEnabled(enabled); }
void TPrintoutsSearchWindow::EnableStop(bool enabled) { Stop->setEnabled(enabled); }

void TPrintoutsSearchWindow::SetTicking(bool on) {
  if (on)
    tick_->start();
  else
    tick_->stop();
}

void TPrintoutsSearchWindow::ShowErrorMessage(const std::string& text, const std::string& caption) {
  QMessageBox::warning(this, WindowText(caption), WindowText(text));
}

}  // namespace orvel
