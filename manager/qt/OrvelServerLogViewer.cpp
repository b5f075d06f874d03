#include "manager/qt/OrvelServerLogViewer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "manager/qt/ErrorBox.h"
#include "manager/qt/TextPane.h"

namespace orvel {
namespace {

QFont PixelFont(const char* family, QFont::StyleHint hint, int pixelSize) {
  QFont font(family);
  font.setStyleHint(hint);
  font.setPixelSize(pixelSize);
  return font;
}

QString WindowText(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).replace("\r\n", "\n");
}

}  // namespace

TTCPServerLogViewer::TTCPServerLogViewer(const TLogViewerSettings& settings, QWidget* parent)
    : QDialog(parent),
      EventsFormStorage(settings.PlacementFile, "TTCPServerLogViewer"),
      logic_(*this, settings.ProgramDirectory, settings.Now, settings.PlacementFile) {
  setObjectName("TCPServerLogViewer");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  setFont(PixelFont("MS Sans Serif", QFont::SansSerif, 13));
  resize(917, 576);

  Panel2 = new QWidget;
  Panel2->setObjectName("Panel2");
  Panel3 = new QFrame;
  Panel3->setObjectName("Panel3");
  Panel3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel3->setFixedHeight(37);
  Refresh = new QPushButton("Refresh");
  Refresh->setObjectName("Refresh");
  Refresh->setFixedSize(77, 25);
  MoveLogFilesToArchive = new QPushButton("Move files to archive...");
  MoveLogFilesToArchive->setObjectName("MoveLogFilesToArchive");
  MoveLogFilesToArchive->setFixedHeight(25);
  MoveLogFilesToArchive->setMinimumWidth(0);
  auto* buttons = new QHBoxLayout(Panel3);
  buttons->setContentsMargins(7, 5, 7, 5);
  buttons->setSpacing(7);
  buttons->addWidget(Refresh);
  buttons->addWidget(MoveLogFilesToArchive, 1);

  Logs = new QListWidget;
  Logs->setObjectName("Logs");
  Logs->setFont(PixelFont("Courier New", QFont::TypeWriter, 13));
  Logs->setSelectionMode(QAbstractItemView::SingleSelection);
  Logs->setUniformItemSizes(true);
  StatusBar = new QStatusBar;
  StatusBar->setObjectName("StatusBar");
  StatusBar->setFixedHeight(19);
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
  Splitter->setHandleWidth(2);
  Splitter->setChildrenCollapsible(false);
  Splitter->addWidget(Panel2);
  Splitter->addWidget(textSide);
  Splitter->setStretchFactor(1, 1);
  Splitter->setSizes({249, 917 - 249 - 2});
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
  TextTools->setFixedHeight(37);
  // A narrow window cuts the tools off rather than refusing to shrink.
  TextTools->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  SearchText = new QLineEdit;
  SearchText->setObjectName("SearchText");
  SearchText->setPlaceholderText("Find (Ctrl+F)");
  SearchText->setClearButtonEnabled(true);
  FindPrevious = new QPushButton("Previous");
  FindPrevious->setObjectName("FindPrevious");
  FindPrevious->setToolTip("Shift+F3");
  FindNext = new QPushButton("Next");
  FindNext->setObjectName("FindNext");
  FindNext->setToolTip("F3");
  MatchCase = new QCheckBox("Match case");
  MatchCase->setObjectName("MatchCase");
  CodePage = new QComboBox;
  CodePage->setObjectName("CodePage");
  for (const TCodePageChoice& choice : CodePageChoices()) CodePage->addItem(choice.Name, choice.Number);
  EscTokens = new QCheckBox("ESC codes");
  EscTokens->setObjectName("EscTokens");
  EscTokens->setToolTip("Shows each printer escape sequence as one token");
  SaveJob = new QPushButton("Save job as...");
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

  Jobs = new QTreeWidget;
  Jobs->setObjectName("Jobs");
  Jobs->setRootIsDecorated(false);
  Jobs->setUniformRowHeights(true);
  Jobs->setSelectionMode(QAbstractItemView::SingleSelection);
  Jobs->setHeaderLabels({"Started", "Peer", "Bytes", "Ending", "Dup"});
  Jobs->header()->setStretchLastSection(false);
  // Widths from the longest texts the columns hold, not from measuring every
  // row, which takes long for tens of thousands of jobs.
  const QFontMetrics metrics(Jobs->font());
  const char* const widest[] = {"2026-12-15 10:42:03", "255.255.255.255:65535", "100000000", "write-failed", "= 99999"};
  for (int column = 0; column < 5; ++column)
    Jobs->header()->resizeSection(column, metrics.horizontalAdvance(widest[column]) + 16);
  Jobs->hide();
  Log = new TTextPane;
  Log->setObjectName("Log");
  Log->SetDocument(logic_.Document());
  JobSplitter = new QSplitter(Qt::Horizontal);
  JobSplitter->setObjectName("JobSplitter");
  JobSplitter->setHandleWidth(2);
  JobSplitter->setChildrenCollapsible(false);
  JobSplitter->addWidget(Jobs);
  JobSplitter->addWidget(Log);
  JobSplitter->setStretchFactor(1, 1);
  JobSplitter->setSizes({440, 400});

  TextStatusBar = new QStatusBar;
  TextStatusBar->setObjectName("TextStatusBar");
  TextStatusBar->setFixedHeight(19);
  TextStatusBar->setSizeGripEnabled(false);
  textStatus_ = new QLabel;
  TextStatusBar->addWidget(textStatus_, 1);

  connect(SearchText, &QLineEdit::returnPressed, this, [this] { FindClick(false); });
  connect(FindNext, &QPushButton::clicked, this, [this] { FindClick(false); });
  connect(FindPrevious, &QPushButton::clicked, this, [this] { FindClick(true); });
  connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
    SearchText->setFocus(Qt::ShortcutFocusReason);
    SearchText->selectAll();
  });
  connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this, [this] { FindClick(false); });
  connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this), &QShortcut::activated, this,
          [this] { FindClick(true); });
  connect(CodePage, &QComboBox::activated, this, &TTCPServerLogViewer::CodePageChange);
  connect(EscTokens, &QCheckBox::toggled, this, &TTCPServerLogViewer::EscTokensClick);
  connect(SaveJob, &QPushButton::clicked, this, &TTCPServerLogViewer::SaveJobClick);
  connect(Jobs, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!fillingJobs_) JobsClick();
  });
}

void TTCPServerLogViewer::JobsClick() {
  const QList<QTreeWidgetItem*> selected = Jobs->selectedItems();
  const int index = selected.isEmpty() ? -1 : Jobs->indexOfTopLevelItem(selected.front());
  SaveJob->setEnabled(index >= 0);
  RunEventHandler([this, index] { logic_.JobsClick(index); });
}

void TTCPServerLogViewer::SaveJobClick() {
  RunEventHandler([this] { logic_.SaveJobClick(); });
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

void TTCPServerLogViewer::RestorePlacement() {
  const std::optional<TRestoredPlacement> stored = EventsFormStorage.Load(logicalDpiY());
  if (stored && stored->Geometry) {
    const TWindowPlacement& geometry = *stored->Geometry;
    setGeometry(geometry.Left, geometry.Top, geometry.Width, geometry.Height);
  } else {
    move(screen()->availableGeometry().center() - rect().center());
  }
  // A modal window that opened minimized would hide itself from the
  // operator: a minimized one comes back in its normal state.
  if (stored && stored->ShowState == TShowState::Maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void TTCPServerLogViewer::SavePlacementIfNotSaved() {
  if (placementSaved_) return;
  const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
  const TShowState state = isMaximized()   ? TShowState::Maximized
                           : isMinimized() ? TShowState::Minimized
                                           : TShowState::Normal;
  EventsFormStorage.Save({normal.x(), normal.y(), normal.width(), normal.height(), state, logicalDpiY()});
  placementSaved_ = true;
}

void TTCPServerLogViewer::done(int result) {
  RunEventHandler([this] { SavePlacementIfNotSaved(); });
  QDialog::done(result);
}

void TTCPServerLogViewer::ShowCaption(const std::string& caption) { setWindowTitle(WindowText(caption)); }

void TTCPServerLogViewer::EnableArchiveButton(bool enabled) { MoveLogFilesToArchive->setEnabled(enabled); }

void TTCPServerLogViewer::ShowList(const std::vector<std::string>& names) {
  fillingList_ = true;
  Logs->clear();
  for (const std::string& name : names) {
    auto* item = new QListWidgetItem(QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size()))));
    item->setSizeHint(QSize(0, 16));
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

void TTCPServerLogViewer::ShowJobs(const std::vector<TJobRow>& rows) {
  fillingJobs_ = true;
  Jobs->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const TJobRow& row : rows) {
    auto* item = new QTreeWidgetItem(QStringList{WindowText(row.Time), WindowText(row.Peer), WindowText(row.Size),
                                                 WindowText(row.Ending), WindowText(row.Duplicate)});
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    items.append(item);
  }
  Jobs->addTopLevelItems(items);
  Jobs->setVisible(!rows.empty());
  SaveJob->setEnabled(false);
  fillingJobs_ = false;
}

void TTCPServerLogViewer::SelectJob(int index) {
  fillingJobs_ = true;
  Jobs->setCurrentItem(Jobs->topLevelItem(index));
  SaveJob->setEnabled(index >= 0);
  fillingJobs_ = false;
}

void TTCPServerLogViewer::ShowCodePage(int codePage) { CodePage->setCurrentIndex(CodePage->findData(codePage)); }

std::string TTCPServerLogViewer::AskSaveFileName(const std::string& suggested) {
  QFileDialog dialog(this, "Save job as");
  dialog.setObjectName("SaveJobDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setDirectory(QDir::home());
  dialog.selectFile(QString::fromStdString(suggested));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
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

void ShowLogViewer(const std::string& mask, const TLogViewerSettings& settings) {
  TTCPServerLogViewer viewer(settings);
  viewer.Logic().Open(mask);
  viewer.RestorePlacement();
  viewer.exec();
  // Closing has stored the placement; when that failed, going away tries once more.
  RunEventHandler([&viewer] { viewer.SavePlacementIfNotSaved(); });
}

std::string DefaultPlacementFile() {
  const QString configDirectory = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const QString programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  return TFormPlacementStorage::SettingsFileName(QFile::encodeName(configDirectory).toStdString(),
                                                 QFile::encodeName(programName).toStdString());
}

}  // namespace orvel
