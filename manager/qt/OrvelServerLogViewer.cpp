#include "manager/qt/OrvelServerLogViewer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QAbstractTableModel>
#include <QTableView>
#include <QVBoxLayout>

#include "manager/qt/ErrorBox.h"
#include "manager/qt/PixelFont.h"
#include "manager/PreviewFormDescription.h"
#include "manager/qt/PrintPreviewWindow.h"
#include "manager/qt/TextPane.h"
#include "platform/ProgramFile.h"

namespace orvel {
namespace {

constexpr TViewerFormDescription kForm = kViewerForm;

QString WindowText(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).replace("\r\n", "\n");
}

QKeySequence KeySequenceOf(const TViewerShortcut& shortcut) {
  Qt::KeyboardModifiers modifiers;
  if (shortcut.Control) modifiers |= Qt::ControlModifier;
  if (shortcut.Shift) modifiers |= Qt::ShiftModifier;
  switch (shortcut.Key) {
    case TViewerKey::F: return QKeySequence(QKeyCombination(modifiers, Qt::Key_F));
    case TViewerKey::F3: return QKeySequence(QKeyCombination(modifiers, Qt::Key_F3));
    case TViewerKey::P: return QKeySequence(QKeyCombination(modifiers, Qt::Key_P));
  }
  return {};
}

}  // namespace

// The job list's rows, made from the logic's table only when the view asks
// for them: a million jobs cost no item each.
class TJobListModel final : public QAbstractTableModel {
 public:
  TJobListModel(const TLogViewerLogic& logic, QObject* parent) : QAbstractTableModel(parent), logic_(logic) {}

  void Reset(std::size_t count) {
    beginResetModel();
    count_ = static_cast<int>(std::min<std::size_t>(count, INT_MAX));
    cachedRow_ = -1;
    endResetModel();
  }
  void Grow(std::size_t count) {
    const int grown = static_cast<int>(std::min<std::size_t>(count, INT_MAX));
    if (grown <= count_) return;
    beginInsertRows({}, count_, grown - 1);
    count_ = grown;
    endInsertRows();
  }
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : count_; }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(kForm.JobColumns.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const auto column = static_cast<std::size_t>(index.column());
    if (!index.isValid() || column >= kForm.JobColumns.size()) return {};
    if (role == Qt::TextAlignmentRole && kForm.JobColumns[column].RightAligned)
      return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    if (cachedRow_ != index.row()) {
      cached_ = logic_.JobRow(static_cast<std::size_t>(index.row()));
      cachedRow_ = index.row();
    }
    const std::string* const cell = JobCell(cached_, column);
    return cell != nullptr ? WindowText(*cell) : QVariant();
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        static_cast<std::size_t>(section) >= kForm.JobColumns.size())
      return {};
    return QString(kForm.JobColumns[static_cast<std::size_t>(section)].Title);
  }

 private:
  const TLogViewerLogic& logic_;
  int count_ = 0;
  // The row asked for last: the view asks for its cells one by one.
  mutable int cachedRow_ = -1;
  mutable TJobRow cached_;
};

TTCPServerLogViewer::TTCPServerLogViewer(const TLogViewerSettings& settings, QWidget* parent)
    : QDialog(parent),
      EventsFormStorage({settings.PlacementFile, kForm.ClassName}),
      logic_(*this, settings.ProgramDirectory, settings.Now, settings.PlacementFile),
      programDirectory_(settings.ProgramDirectory),
      settingsFile_(settings.PlacementFile) {
  setObjectName("TCPServerLogViewer");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  setFont(PixelFont(kForm.Font));
  resize(kForm.Width, kForm.Height);

  Panel2 = new QWidget;
  Panel2->setObjectName("Panel2");
  Panel3 = new QFrame;
  Panel3->setObjectName("Panel3");
  Panel3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel3->setFixedHeight(kForm.ButtonPanelHeight);
  Refresh = new QPushButton(kForm.Refresh.Caption);
  Refresh->setObjectName(kForm.Refresh.Name);
  Refresh->setFixedSize(kForm.Refresh.Place.Width, kForm.Refresh.Place.Height);
  MoveLogFilesToArchive = new QPushButton(kForm.MoveLogFilesToArchive.Caption);
  MoveLogFilesToArchive->setObjectName(kForm.MoveLogFilesToArchive.Name);
  MoveLogFilesToArchive->setFixedHeight(kForm.MoveLogFilesToArchive.Place.Height);
  MoveLogFilesToArchive->setMinimumWidth(0);
  auto* buttons = new QHBoxLayout(Panel3);
  buttons->setContentsMargins(7, 5, 7, 5);
  buttons->setSpacing(7);
  buttons->addWidget(Refresh);
  buttons->addWidget(MoveLogFilesToArchive, 1);

  Logs = new QListWidget;
  Logs->setObjectName("Logs");
  Logs->setFont(PixelFont(kForm.ListFont));
  Logs->setSelectionMode(QAbstractItemView::SingleSelection);
  Logs->setUniformItemSizes(true);
  StatusBar = new QStatusBar;
  StatusBar->setObjectName("StatusBar");
  StatusBar->setFixedHeight(kForm.StatusHeight);
  StatusBar->setSizeGripEnabled(false);
  statusText_ = new QLabel;
  StatusBar->addWidget(statusText_, 1);

  auto* left = new QVBoxLayout(Panel2);
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(0);
  left->addWidget(Panel3);
  left->addWidget(Logs, 1);
  left->addWidget(StatusBar);

  auto* textSide = new QWidget;
  textSide->setObjectName("TextSide");
  auto* right = new QVBoxLayout(textSide);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  BuildTextSide();
  right->addWidget(TextTools);
  right->addWidget(JobSplitter, 1);
  right->addWidget(TextStatusBar);

  Splitter = new QSplitter(Qt::Horizontal);
  Splitter->setObjectName("Splitter");
  Splitter->setHandleWidth(kForm.SplitterWidth);
  Splitter->setChildrenCollapsible(false);
  Splitter->addWidget(Panel2);
  Splitter->addWidget(textSide);
  Splitter->setStretchFactor(1, 1);
  Splitter->setSizes({kForm.ListWidth, kForm.Width - kForm.ListWidth - kForm.SplitterWidth});
  for (QWidget* side : {Panel2, textSide}) side->setMinimumWidth(kForm.MinimumSideWidth);
  auto* whole = new QHBoxLayout(this);
  whole->setContentsMargins(0, 0, 0, 0);
  whole->addWidget(Splitter);

  // Return in the search field finds; it must not also press a button.
  for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
  connect(Refresh, &QPushButton::clicked, this, &TTCPServerLogViewer::RefreshClick);
  connect(MoveLogFilesToArchive, &QPushButton::clicked, this, &TTCPServerLogViewer::MoveLogFilesToArchiveClick);
  // On a mouse click the current row changes before the selection does, so
  // the selection's own signal is the one that tells what was selected.
  connect(Logs, &QListWidget::itemSelectionChanged, this, [this] {
    if (!fillingList_) LogsClick();
  });
}

void TTCPServerLogViewer::BuildTextSide() {
  TextTools = new QFrame;
  TextTools->setObjectName("TextTools");
  TextTools->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  TextTools->setFixedHeight(kForm.ToolsHeight);
  // A narrow window cuts the tools off rather than refusing to shrink.
  TextTools->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  SearchText = new QLineEdit;
  SearchText->setObjectName("SearchText");
  SearchText->setPlaceholderText(kForm.SearchCue);
  SearchText->setClearButtonEnabled(true);
  FindPrevious = new QPushButton(kForm.FindPrevious);
  FindPrevious->setObjectName("FindPrevious");
  FindPrevious->setToolTip(kForm.FindPreviousHint);
  FindNext = new QPushButton(kForm.FindNext);
  FindNext->setObjectName("FindNext");
  FindNext->setToolTip(kForm.FindNextHint);
  MatchCase = new QCheckBox(kForm.MatchCase);
  MatchCase->setObjectName("MatchCase");
  CodePage = new QComboBox;
  CodePage->setObjectName("CodePage");
  for (const TCodePageChoice& choice : CodePageChoices()) CodePage->addItem(choice.Name, choice.Number);
  EscTokens = new QCheckBox(kForm.EscTokens);
  EscTokens->setObjectName("EscTokens");
  EscTokens->setToolTip(kForm.EscTokensHint);
  Follow = new QCheckBox(kForm.Follow);
  Follow->setObjectName("Follow");
  Follow->setToolTip(kForm.FollowHint);
  Follow->setFixedWidth(kForm.FollowWidth);
  StatusBar->addPermanentWidget(Follow);
  SaveJob = new QPushButton(kForm.SaveJob);
  SaveJob->setObjectName("SaveJob");
  SaveJob->setEnabled(false);
  auto* tools = new QHBoxLayout(TextTools);
  tools->setContentsMargins(7, 5, 7, 5);
  tools->setSpacing(7);
  tools->addWidget(SearchText, 1);
  tools->addWidget(FindPrevious);
  tools->addWidget(FindNext);
  tools->addWidget(MatchCase);
  tools->addSpacing(10);
  tools->addWidget(CodePage);
  tools->addWidget(EscTokens);
  tools->addWidget(SaveJob);

  // A table, not a tree: a tree view keeps a record for every row it has.
  Jobs = new QTableView;
  Jobs->setObjectName("Jobs");
  Jobs->setShowGrid(false);
  Jobs->setWordWrap(false);
  Jobs->setTabKeyNavigation(false);
  Jobs->verticalHeader()->hide();
  Jobs->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Jobs->horizontalHeader()->setHighlightSections(false);
  Jobs->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Jobs->setSelectionMode(QAbstractItemView::SingleSelection);
  Jobs->setSelectionBehavior(QAbstractItemView::SelectRows);
  jobModel_ = new TJobListModel(logic_, this);
  Jobs->setModel(jobModel_);
  Jobs->horizontalHeader()->setStretchLastSection(false);
  // Set before measuring: the view would take the window's font only once
  // placed in it, after the columns were sized for another.
  Jobs->setFont(PixelFont(kForm.Font));
  const QFontMetrics metrics(Jobs->font());
  Jobs->verticalHeader()->setMinimumSectionSize(kForm.ListItemHeight);
  Jobs->verticalHeader()->setDefaultSectionSize(kForm.ListItemHeight);
  for (int column = 0; column < static_cast<int>(kForm.JobColumns.size()); ++column)
    Jobs->horizontalHeader()->resizeSection(
        column, metrics.horizontalAdvance(kForm.JobColumns[static_cast<std::size_t>(column)].Widest) +
                    kForm.JobColumnPadding);
  Jobs->hide();
  Log = new TTextPane;
  Log->setObjectName("Log");
  Log->SetDocument(logic_.Document());
  Log->OnCopyStatus([this](const std::string& text) { logic_.ShowCopyStatus(text); });
  JobSplitter = new QSplitter(Qt::Horizontal);
  JobSplitter->setObjectName("JobSplitter");
  JobSplitter->setHandleWidth(kForm.SplitterWidth);
  JobSplitter->setChildrenCollapsible(false);
  JobSplitter->addWidget(Jobs);
  JobSplitter->addWidget(Log);
  JobSplitter->setStretchFactor(1, 1);
  JobSplitter->setSizes({kForm.JobsWidth, kForm.Width - kForm.ListWidth - kForm.JobsWidth});
  for (QWidget* side : {static_cast<QWidget*>(Jobs), static_cast<QWidget*>(Log)})
    side->setMinimumWidth(kForm.MinimumSideWidth);

  TextStatusBar = new QStatusBar;
  TextStatusBar->setObjectName("TextStatusBar");
  TextStatusBar->setFixedHeight(kForm.StatusHeight);
  TextStatusBar->setSizeGripEnabled(false);
  textStatus_ = new QLabel;
  TextStatusBar->addWidget(textStatus_, 1);
  Preview = new QPushButton(kPreviewForm.ViewerButton);
  Preview->setObjectName("Preview");
  Preview->setEnabled(false);
  Preview->setFixedSize(kPreviewForm.ViewerButtonWidth, kForm.StatusHeight);
  TextStatusBar->addPermanentWidget(Preview);

  tick_ = new QTimer(this);
  tick_->setInterval(kViewerTickMilliseconds);
  connect(tick_, &QTimer::timeout, this, [this] { RunEventHandler([this] { logic_.Tick(); }); });

  connect(SearchText, &QLineEdit::returnPressed, this, [this] { FindClick(false); });
  connect(FindNext, &QPushButton::clicked, this, [this] { FindClick(false); });
  connect(FindPrevious, &QPushButton::clicked, this, [this] { FindClick(true); });
  for (const TViewerShortcut& shortcut : kViewerShortcuts)
    connect(new QShortcut(KeySequenceOf(shortcut), this), &QShortcut::activated, this,
            [this, command = shortcut.Command] { RunViewerCommand(command); });
  connect(CodePage, &QComboBox::activated, this, &TTCPServerLogViewer::CodePageChange);
  connect(EscTokens, &QCheckBox::toggled, this, &TTCPServerLogViewer::EscTokensClick);
  connect(Follow, &QCheckBox::clicked, this, [this](bool on) { RunEventHandler([this, on] { logic_.SetFollow(on); }); });
  connect(SaveJob, &QPushButton::clicked, this, &TTCPServerLogViewer::SaveJobClick);
  connect(Preview, &QPushButton::clicked, this, &TTCPServerLogViewer::PreviewClick);
  connect(Jobs->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!fillingJobs_) JobsClick();
  });
}

void TTCPServerLogViewer::JobsClick() {
  const QModelIndexList selected = Jobs->selectionModel()->selectedRows();
  const int index = selected.isEmpty() ? -1 : selected.front().row();
  RunEventHandler([this, index] { logic_.JobsClick(index); });
}

void TTCPServerLogViewer::SaveJobClick() {
  RunEventHandler([this] { logic_.SaveJobClick(); });
}

void TTCPServerLogViewer::RunViewerCommand(TViewerCommand command) {
  switch (command) {
    case TViewerCommand::FocusSearch:
      SearchText->setFocus(Qt::ShortcutFocusReason);
      SearchText->selectAll();
      return;
    case TViewerCommand::FindNext: return FindClick(false);
    case TViewerCommand::FindPrevious: return FindClick(true);
    case TViewerCommand::Preview: return PreviewClick();
  }
}

void TTCPServerLogViewer::FindClick(bool backward) {
  const std::u16string needle(reinterpret_cast<const char16_t*>(SearchText->text().utf16()),
                              static_cast<std::size_t>(SearchText->text().size()));
  RunEventHandler([&] { logic_.Find(needle, MatchCase->isChecked(), backward); });
}

void TTCPServerLogViewer::CodePageChange() {
  RunEventHandler([this] { logic_.SetCodePage(CodePage->currentData().toInt()); });
}

void TTCPServerLogViewer::EscTokensClick() {
  RunEventHandler([this] { logic_.SetEscTokens(EscTokens->isChecked()); });
}

void TTCPServerLogViewer::LogsClick() {
  RunEventHandler([this] { logic_.LogsClick(); });
}

void TTCPServerLogViewer::RefreshClick() {
  RunEventHandler([this] { logic_.RefreshClick(); });
}

void TTCPServerLogViewer::MoveLogFilesToArchiveClick() {
  RunEventHandler([this] { logic_.MoveLogFilesToArchiveClick(); });
}

TTCPServerLogViewer::~TTCPServerLogViewer() {
  RunEventHandler([this] { EventsFormStorage.Destroyed(CurrentPlacement()); });
}

void TTCPServerLogViewer::RestorePlacement() {
  const QRect workArea = screen()->availableGeometry();
  const TOpeningPlacement opening = EventsFormStorage.Opening(
      logicalDpiY(), {workArea.x(), workArea.y(), workArea.width(), workArea.height()}, width(), height());
  setGeometry(opening.Normal.Left, opening.Normal.Top, opening.Normal.Width, opening.Normal.Height);
  if (opening.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

TWindowPlacement TTCPServerLogViewer::CurrentPlacement() const {
  const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
  const TShowState state = isMaximized()   ? TShowState::Maximized
                           : isMinimized() ? TShowState::Minimized
                                           : TShowState::Normal;
  return {normal.x(), normal.y(), normal.width(), normal.height(), state, logicalDpiY()};
}

void TTCPServerLogViewer::keyPressEvent(QKeyEvent* event) {
  bool stopped = false;
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
    RunEventHandler([&] { stopped = Log->Viewport().StopCopy() || logic_.CancelSearch(); });
  if (!stopped) QDialog::keyPressEvent(event);
}

void TTCPServerLogViewer::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  EventsFormStorage.Shown();
}

// The window closes even when its placement cannot be stored.
void TTCPServerLogViewer::done(int result) {
  RunEventHandler([this] { EventsFormStorage.Closed(CurrentPlacement()); });
  QDialog::done(result);
}

void TTCPServerLogViewer::ShowCaption(const std::string& caption) { setWindowTitle(WindowText(caption)); }

void TTCPServerLogViewer::EnableArchiveButton(bool enabled) { MoveLogFilesToArchive->setEnabled(enabled); }

void TTCPServerLogViewer::ShowList(const std::vector<std::string>& names) {
  fillingList_ = true;
  Logs->clear();
  for (const std::string& name : names) {
    auto* item = new QListWidgetItem(QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size()))));
    item->setSizeHint(QSize(0, kForm.ListItemHeight));
    Logs->addItem(item);
  }
  Logs->setCurrentRow(-1);
  fillingList_ = false;
}

void TTCPServerLogViewer::SelectEntry(int index) {
  fillingList_ = true;
  Logs->setCurrentRow(index);
  fillingList_ = false;
}

int TTCPServerLogViewer::SelectedEntry() const {
  const QList<QListWidgetItem*> selected = Logs->selectedItems();
  return selected.isEmpty() ? -1 : Logs->row(selected.front());
}

void TTCPServerLogViewer::ShowStatusText(const std::string& text) { statusText_->setText(WindowText(text)); }

void TTCPServerLogViewer::TextReplaced() { Log->DocumentReplaced(); }

void TTCPServerLogViewer::TextChanged() { Log->DocumentChanged(); }

void TTCPServerLogViewer::ShowPosition(std::size_t line, std::size_t column) { Log->ShowPosition(line, column); }

std::size_t TTCPServerLogViewer::TopLine() const { return Log->TopLine(); }

void TTCPServerLogViewer::ShowTextStatus(const std::string& text) { textStatus_->setText(WindowText(text)); }

void TTCPServerLogViewer::ShowJobs(std::size_t count) {
  fillingJobs_ = true;
  jobModel_->Reset(count);
  Jobs->setVisible(count > 0);
  fillingJobs_ = false;
}

void TTCPServerLogViewer::AddJobs(std::size_t count) {
  fillingJobs_ = true;
  jobModel_->Grow(count);
  Jobs->setVisible(count > 0);
  fillingJobs_ = false;
}

void TTCPServerLogViewer::SelectJob(int index) {
  fillingJobs_ = true;
  Jobs->setCurrentIndex(jobModel_->index(index, 0));
  fillingJobs_ = false;
}

void TTCPServerLogViewer::EnableSaveJob(bool enabled) {
  SaveJob->setEnabled(enabled);
  Preview->setEnabled(PreviewSubjectOf(logic_, programDirectory_).has_value());
}

void TTCPServerLogViewer::PreviewClick() {
  RunEventHandler([this] {
    if (const auto subject = PreviewSubjectOf(logic_, programDirectory_))
      ShowPrintPreview(*subject, settingsFile_, this);
  });
}

void TTCPServerLogViewer::ShowCodePage(int codePage) { CodePage->setCurrentIndex(CodePage->findData(codePage)); }

std::string TTCPServerLogViewer::AskSaveFileName(const std::string& suggested, const std::vector<std::string>& types,
                                                 int& type) {
  QFileDialog dialog(this, "Save job as");
  dialog.setObjectName("SaveJobDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setDirectory(QDir::home());
  QStringList filters;
  for (const std::string& described : types) filters << WindowText(described) + " (*)";
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters.value(type));
  dialog.selectFile(QString::fromStdString(suggested));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  type = std::max<int>(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
  return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

bool TTCPServerLogViewer::AskYesNo(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, WindowText(caption), WindowText(text), QMessageBox::Yes | QMessageBox::No);
  box.setObjectName("ConfirmBox");
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void TTCPServerLogViewer::ShowErrorMessage(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Critical, WindowText(caption), DisplayTextOf(text).replace("\r\n", "\n"),
                  QMessageBox::Ok);
  box.setObjectName("MessageBox");
  box.exec();
}

void TTCPServerLogViewer::SetTicking(bool on) {
  if (on && !tick_->isActive()) tick_->start();
  if (!on) tick_->stop();
}

bool TTCPServerLogViewer::ShowsEnd() const { return Log->Viewport().ShowsEnd(); }

void TTCPServerLogViewer::ScrollToEnd() { Log->Viewport().ScrollToEnd(); }

void TTCPServerLogViewer::ShowFollow(bool on) { Follow->setChecked(on); }

void ShowLogViewer(const std::string& mask, const TLogViewerSettings& settings) {
  TTCPServerLogViewer viewer(settings);
  viewer.Logic().Open(mask);
  viewer.RestorePlacement();
  viewer.exec();
}

}  // namespace orvel
