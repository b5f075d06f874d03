/*
 * Shows the viewer's window with Qt widgets and passes what the user does to logic_, which answers
 * through the Show, Enable and Select methods here. The constructor builds the controls, measures
 * their texts and places them; after that a change of size, splitter or job list computes the
 * layout anew from the widths kept here. Handlers such as RefreshClick call the logic inside
 * RunEventHandler. The flags fillingList_ and fillingJobs_ are up while the window itself changes
 * a list, so that the change does not come back as a click. ShowLogViewer opens the files,
 * restores the placement and runs the window until it closes.
 */
#include "manager/qt/OrvelServerLogViewer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QAbstractTableModel>
#include <QTableView>

#include "manager/qt/ErrorBox.h"
#include "manager/qt/PixelFont.h"
#include "manager/PreviewFormDescription.h"
#include "manager/qt/PrintPreviewWindow.h"
#include "manager/PrintoutsSearchForm.h"
#include "manager/qt/PrintoutsSearchWindow.h"
#include "manager/qt/TextPane.h"
#include "platform/ProgramFile.h"

namespace orvel {
namespace {

constexpr TViewerFormDescription kForm = kViewerForm;

// Takes the bytes as UTF-8 and makes each CR LF a single line feed, the line break Qt's labels and
// boxes expect.
QString WindowText(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).replace("\r\n", "\n");
}

// Control and Shift with F become Ctrl+Shift+F. A key without a case here gives an empty sequence,
// which no key press activates.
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

// The search across printouts, one window of the printout viewer, shown
// again when open; a chosen row shows its match here.
void OpenPrintoutsSearch(QWidget* viewer, TLogViewerLogic& logic) {
  // Asked here as well as by the button's state, because RunViewerCommand does not look at whether
  // FindInAll is enabled.
  if (!logic.IsPrintoutViewer()) return;
  // The window is made with the viewer as its parent, and that is how findChild comes upon the one
  // opened before.
  auto* window = viewer->findChild<TPrintoutsSearchWindow*>();
  if (!window)
    window = new TPrintoutsSearchWindow(
        logic.ProgramDirectory(), [&logic](const std::string& name) { return logic.CodePageOf(name); },
        [&logic, viewer](const std::string& name, std::uint64_t offset, int job, const std::u16string& needle,
                         bool matchCase) {
          logic.ShowMatch(name, offset, job, needle, matchCase);
          viewer->activateWindow();
        },
        viewer);
  window->show();
  window->raise();
  window->activateWindow();
  window->Needle->setFocus(Qt::ShortcutFocusReason);
}

}  // namespace

// The job list's rows, made from the logic's table only when the view asks
// for them: a million jobs cost no item each.
class TJobListModel final : public QAbstractTableModel {
 public:
  TJobListModel(const TLogViewerLogic& logic, QObject* parent) : QAbstractTableModel(parent), logic_(logic) {}

  // Starts the table over for another list of jobs. Qt counts rows in int, so a larger count is
  // cut to INT_MAX. The cached row is forgotten because the same row number may now stand for
  // another job.
  void Reset(std::size_t count) {
    beginResetModel();
    count_ = static_cast<int>(std::min<std::size_t>(count, INT_MAX));
    cachedRow_ = -1;
    endResetModel();
  }
  // Adds rows at the end without a reset, so the view keeps its selection and place: growing from
  // 100 to 250 announces rows 100 to 249. The announcement must come before count_ changes. A
  // count that is not larger changes nothing; only Reset can shrink the table.
  void Grow(std::size_t count) {
    const int grown = static_cast<int>(std::min<std::size_t>(count, INT_MAX));
    if (grown <= count_) return;
    beginInsertRows({}, count_, grown - 1);
    count_ = grown;
    endInsertRows();
  }
  // A valid parent means a cell is asked for its children; a flat table has none, so both counts
  // are 0 there.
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
    // A row is fetched from the logic once and kept while the view goes through its columns;
    // moving to another row replaces it. The cache is mutable because data is const.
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

// The logic gets this window as its view before any control exists, so it must not call back from
// its own constructor: the methods it would reach use the widgets made in the body below.
TTCPServerLogViewer::TTCPServerLogViewer(const TLogViewerSettings& settings, QWidget* parent)
    : QDialog(parent),
      EventsFormStorage({settings.PlacementFile, kForm.ClassName}),
      logic_(*this, settings.ProgramDirectory, settings.Now, settings.PlacementFile),
      programDirectory_(settings.ProgramDirectory),
      settingsFile_(settings.PlacementFile) {
  setObjectName(kForm.Name);
  ApplyBorder(this, kForm.Border, QSize(kForm.Width, kForm.Height));
  setMinimumSize(kForm.MinimumWidth, kForm.MinimumHeight);
  setFont(PixelFont(kForm.Font));
  // The splitters are the gaps between the controls: the mouse over them
  // reaches the window itself.
  setMouseTracking(true);

  // The panels first: they lie under the controls placed on them.
  Panel3 = new QFrame(this);
  Panel3->setObjectName("Panel3");
  Panel3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  TextTools = new QFrame(this);
  TextTools->setObjectName("TextTools");
  TextTools->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Refresh = new QPushButton(kForm.Refresh.Caption, this);
  Refresh->setObjectName(kForm.Refresh.Name);
  MoveLogFilesToArchive = new QPushButton(kForm.MoveLogFilesToArchive.Caption, this);
  MoveLogFilesToArchive->setObjectName(kForm.MoveLogFilesToArchive.Name);

  Logs = new QListWidget(this);
  Logs->setObjectName("Logs");
  Logs->setFont(PixelFont(kForm.ListFont));
  Logs->setSelectionMode(QAbstractItemView::SingleSelection);
  Logs->setUniformItemSizes(true);
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  statusText_ = new QLabel;
  // The stretch of 1 gives the label the whole bar.
  StatusBar->addWidget(statusText_, 1);
  BuildTextSide();
  // Comes after BuildTextSide, since it adds up the job list's column widths set there, and before
  // Layout, which sizes the tools and the job list by what is measured here.
  MeasureContent();

  // Return in the search field finds; it must not also press a button.
  for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
  connect(Refresh, &QPushButton::clicked, this, &TTCPServerLogViewer::RefreshClick);
  connect(MoveLogFilesToArchive, &QPushButton::clicked, this, &TTCPServerLogViewer::MoveLogFilesToArchiveClick);
  // On a mouse click the current row changes before the selection does, so
  // the selection's own signal is the one that tells what was selected.
  connect(Logs, &QListWidget::itemSelectionChanged, this, [this] {
    // ShowList and SelectEntry select rows too; only a selection made by the user goes on to the
    // logic.
    if (!fillingList_) LogsClick();
  });
  Layout();
}

void TTCPServerLogViewer::BuildTextSide() {
  SearchText = new QLineEdit(this);
  SearchText->setObjectName("SearchText");
  SearchText->setPlaceholderText(kForm.SearchCue);
  SearchText->setClearButtonEnabled(true);
  FindPrevious = new QPushButton(kForm.FindPrevious, this);
  FindPrevious->setObjectName("FindPrevious");
  FindPrevious->setToolTip(kForm.FindPreviousHint);
  FindNext = new QPushButton(kForm.FindNext, this);
  FindNext->setObjectName("FindNext");
  FindNext->setToolTip(kForm.FindNextHint);
  MatchCase = new QCheckBox(kForm.MatchCase, this);
  MatchCase->setObjectName("MatchCase");
  CodePage = new QComboBox(this);
  CodePage->setObjectName("CodePage");
  // The code page's number travels as the item's data. CodePageChange and ShowCodePage go by that
  // number, so neither depends on the order or the names of the choices.
  for (const TCodePageChoice& choice : CodePageChoices()) CodePage->addItem(choice.Name, choice.Number);
  EscTokens = new QCheckBox(kForm.EscTokens, this);
  EscTokens->setObjectName("EscTokens");
  EscTokens->setToolTip(kForm.EscTokensHint);
  Follow = new QCheckBox(kForm.Follow, this);
  Follow->setObjectName("Follow");
  Follow->setToolTip(kForm.FollowHint);
  SaveJob = new QPushButton(kForm.SaveJob, this);
  SaveJob->setObjectName("SaveJob");
  SaveJob->setEnabled(false);

  // A table, not a tree: a tree view keeps a record for every row it has.
  Jobs = new QTableView(this);
  Jobs->setObjectName("Jobs");
  Jobs->setShowGrid(false);
  Jobs->setWordWrap(false);
  // Tab leaves the table for the next control instead of walking from cell to cell.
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
  // Each column is sized once, from the widest text its description gives plus the padding. No row
  // is read for it, so the width costs the same for ten jobs as for a million.
  for (int column = 0; column < static_cast<int>(kForm.JobColumns.size()); ++column)
    Jobs->horizontalHeader()->resizeSection(
        column, metrics.horizontalAdvance(kForm.JobColumns[static_cast<std::size_t>(column)].Widest) +
                    kForm.JobColumnPadding);
  // Hidden explicitly, so that isVisibleTo is false and the layout leaves the job list out until
  // ShowJobs or AddJobs brings a job.
  Jobs->hide();
  Log = new TTextPane(this);
  Log->setObjectName("Log");
  Log->SetDocument(logic_.Document());
  Log->OnCopyStatus([this](const std::string& text) { logic_.ShowCopyStatus(text); });

  TextStatusBar = new QStatusBar(this);
  TextStatusBar->setObjectName("TextStatusBar");
  TextStatusBar->setSizeGripEnabled(false);
  textStatus_ = new QLabel;
  TextStatusBar->addWidget(textStatus_, 1);
  FindInAll = new QPushButton(kPrintoutsSearchForm.ViewerButton, this);
  FindInAll->setObjectName("FindInAll");
  FindInAll->setEnabled(false);
  Preview = new QPushButton(kPreviewForm.ViewerButton, this);
  Preview->setObjectName("Preview");
  Preview->setEnabled(false);

  tick_ = new QTimer(this);
  tick_->setInterval(kViewerTickMilliseconds);
  connect(tick_, &QTimer::timeout, this, [this] { RunEventHandler([this] { logic_.Tick(); }); });

  connect(SearchText, &QLineEdit::returnPressed, this, [this] { FindClick(false); });
  connect(FindNext, &QPushButton::clicked, this, [this] { FindClick(false); });
  connect(FindPrevious, &QPushButton::clicked, this, [this] { FindClick(true); });
  // The command is captured by value: the handler runs long after the loop's variable is gone.
  for (const TViewerShortcut& shortcut : kViewerShortcuts)
    connect(new QShortcut(KeySequenceOf(shortcut), this), &QShortcut::activated, this,
            [this, command = shortcut.Command] { RunViewerCommand(command); });
  // The activated signal comes only from the user's choice, so ShowCodePage can set the box
  // without the logic being told to change the code page again.
  connect(CodePage, &QComboBox::activated, this, &TTCPServerLogViewer::CodePageChange);
  connect(EscTokens, &QCheckBox::toggled, this, &TTCPServerLogViewer::EscTokensClick);
  // Connected to clicked, not toggled: ShowFollow checks the box by program, and toggled would
  // hand that straight back to SetFollow.
  connect(Follow, &QCheckBox::clicked, this, [this](bool on) { RunEventHandler([this, on] { logic_.SetFollow(on); }); });
  connect(SaveJob, &QPushButton::clicked, this, &TTCPServerLogViewer::SaveJobClick);
  connect(FindInAll, &QPushButton::clicked, this, [this] { RunViewerCommand(TViewerCommand::FindInAllPrintouts); });
  connect(Preview, &QPushButton::clicked, this, &TTCPServerLogViewer::PreviewClick);
  // Must follow setModel, which gives the view a new selection model; a connection made earlier
  // would listen to the one replaced.
  connect(Jobs->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!fillingJobs_) JobsClick();
  });
}

// The widest of each tool's texts, and the job list's columns with its
// scroll bar: what the layout sizes them by.
void TTCPServerLogViewer::MeasureContent() {
  // Measured in the window's font, which the tools take over as its children. Each tool keeps the
  // width of its widest text, such as the longest choice of the code page.
  const QFontMetrics metrics(font());
  for (std::size_t tool = 0; tool < kViewerToolCount; ++tool) {
    int widest = 0;
    for (const std::string& text : ViewerToolTexts(static_cast<TViewerTool>(tool)))
      widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(text)));
    toolTextWidths_[tool] = widest;
  }
  // Starts with the part that is not columns: with columns of 80 and 120 pixels the result is 200
  // plus JobsChrome.
  jobsContentWidth_ = kForm.JobsChrome;
  for (int column = 0; column < static_cast<int>(kForm.JobColumns.size()); ++column)
    jobsContentWidth_ += Jobs->horizontalHeader()->sectionSize(column);
}

// Computed from the present state on each call, so the mouse handlers test the same splitters that
// Layout left between the controls. isVisibleTo tells whether the job list would show with the
// window; isVisible would be false for it until the window itself is shown. The values stand in
// the order of TViewerLayoutRequest's fields.
TViewerLayout TTCPServerLogViewer::CurrentLayout() const {
  return LayOutViewer({width(), height(), listWidth_, jobsWidth_, Jobs->isVisibleTo(this), jobsContentWidth_,
                       toolTextWidths_});
}

void TTCPServerLogViewer::Layout() {
  const TViewerLayout layout = CurrentLayout();
  const auto place = [](QWidget* widget, const TPixelBox& box) {
    widget->setGeometry(box.Left, box.Top, box.Width, box.Height);
  };
  place(Panel3, layout.ButtonPanel);
  place(Refresh, layout.Refresh);
  place(MoveLogFilesToArchive, layout.MoveLogFilesToArchive);
  place(Logs, layout.Logs);
  place(StatusBar, layout.StatusBar);
  place(Follow, layout.Follow);
  place(TextTools, layout.ToolPanel);
  // In the order of TViewerTool, by which the boxes, the kinds and the measured widths are
  // indexed. The assertion checks only the number of tools; two swapped here would compile and
  // change places.
  QWidget* const tools[] = {SearchText, FindPrevious, FindNext, MatchCase, CodePage, EscTokens, SaveJob};
  static_assert(std::size(tools) == kViewerToolCount);
  for (std::size_t tool = 0; tool < kViewerToolCount; ++tool) {
    // A drop-down list's box includes its open list, which Qt opens itself.
    TPixelBox box = layout.Tools[tool];
    if (kViewerToolKinds[tool] == TToolKind::DropDown) box.Height = kForm.ToolRow.ButtonHeight;
    place(tools[tool], box);
  }
  place(Jobs, layout.Jobs);
  place(Log, layout.Log);
  place(TextStatusBar, layout.TextStatusBar);
  place(FindInAll, layout.FindInAll);
  place(Preview, layout.Preview);
}

void TTCPServerLogViewer::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Layout();
}

// Starts a drag when the left button goes down on a splitter. Any other press leaves dragging_ at
// None and goes to the dialog as usual.
void TTCPServerLogViewer::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  dragging_ = event->button() == Qt::LeftButton ? ViewerSplitterAt(CurrentLayout(), at.x(), at.y())
                                                : TViewerSplitter::None;
  if (dragging_ == TViewerSplitter::None) QDialog::mousePressEvent(event);
}

// Without a drag it only sets the cursor, which needs the mouse tracking switched on in the
// constructor, as no button is held then. During a drag it stores the new wanted width, for the
// list or the job list by dragging_, and places the controls again at each move. The stored width
// outlives the drag: later layouts and CurrentPlacement use it.
void TTCPServerLogViewer::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (dragging_ == TViewerSplitter::None) {
    const bool over = ViewerSplitterAt(CurrentLayout(), at.x(), at.y()) != TViewerSplitter::None;
    setCursor(over ? Qt::SplitHCursor : Qt::ArrowCursor);
    return;
  }
  (dragging_ == TViewerSplitter::List ? listWidth_ : jobsWidth_) =
      DraggedWidth(CurrentLayout(), dragging_, at.x(), width());
  Layout();
}

void TTCPServerLogViewer::mouseReleaseEvent(QMouseEvent* event) {
  dragging_ = TViewerSplitter::None;
  QDialog::mouseReleaseEvent(event);
}

void TTCPServerLogViewer::JobsClick() {
  const QModelIndexList selected = Jobs->selectionModel()->selectedRows();
  // The model's row number is the job's index in the logic's table; -1 says that no job is
  // selected.
  const int index = selected.isEmpty() ? -1 : selected.front().row();
  RunEventHandler([this, index] { logic_.JobsClick(index); });
}

void TTCPServerLogViewer::SaveJobClick() {
  RunEventHandler([this] { logic_.SaveJobClick(); });
}

// Carries out a command of the shortcuts; the FindInAll button comes through here too, so both do
// the same.
void TTCPServerLogViewer::RunViewerCommand(TViewerCommand command) {
  switch (command) {
    case TViewerCommand::FocusSearch:
      SearchText->setFocus(Qt::ShortcutFocusReason);
      // The old needle is selected, so typing replaces it.
      SearchText->selectAll();
      return;
    case TViewerCommand::FindNext: return FindClick(false);
    case TViewerCommand::FindPrevious: return FindClick(true);
    case TViewerCommand::FindInAllPrintouts: return OpenPrintoutsSearch(this, logic_);
    case TViewerCommand::Preview: return PreviewClick();
  }
}

void TTCPServerLogViewer::FindClick(bool backward) {
  // QString holds UTF-16, so its units are copied as they are. text() returns a temporary that
  // lives until the end of this statement, which is why the copy is made within it.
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

// Hands over the placement while the window and its widths still exist. It goes through
// RunEventHandler because an exception leaving a destructor would end the program.
TTCPServerLogViewer::~TTCPServerLogViewer() {
  RunEventHandler([this] { EventsFormStorage.Destroyed(CurrentPlacement()); });
}

// Places the window as it was stored, within the screen's area that task bars leave free; the
// present width and height go in as the size to fall back on. Call it before the window is shown,
// so that it does not appear in one place and jump to another.
void TTCPServerLogViewer::RestorePlacement() {
  const QRect workArea = screen()->availableGeometry();
  const TOpeningPlacement opening = EventsFormStorage.Opening(
      logicalDpiY(), {workArea.x(), workArea.y(), workArea.width(), workArea.height()}, width(), height());
  // The widths are set before the geometry, so that a layout caused by the resize already uses
  // them.
  listWidth_ = opening.ListWidth;
  jobsWidth_ = opening.JobsWidth;
  setGeometry(opening.Normal.Left, opening.Normal.Top, opening.Normal.Width, opening.Normal.Height);
  // Needed even after setGeometry: an unchanged size, or a window not yet shown, brings no resize
  // event at this point.
  Layout();
  // Maximized comes last, over the normal geometry set above, so that restoring the window returns
  // it to that size.
  if (opening.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

// Gives the normal size even while the window is maximized: one of 800 by 600 filling a larger
// screen is reported as 800 by 600 and Maximized. Where Qt has no normal geometry yet, the present
// one is taken. A maximized window that is minimized carries both states; Maximized is tested
// first and wins.
TWindowPlacement TTCPServerLogViewer::CurrentPlacement() const {
  const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
  const TShowState state = isMaximized()   ? TShowState::Maximized
                           : isMinimized() ? TShowState::Minimized
                                           : TShowState::Normal;
  return {normal.x(), normal.y(), normal.width(), normal.height(), state, logicalDpiY(), listWidth_, jobsWidth_};
}

// Esc stops one thing per press: whatever the text pane has to end, else the search in the
// background, else the reading of jobs. The chain ends at the first that returns true. Only when
// nothing was stopped does the dialog get the key, and Esc then closes it.
void TTCPServerLogViewer::keyPressEvent(QKeyEvent* event) {
  bool stopped = false;
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
    RunEventHandler([&] { stopped = Log->Viewport().Escape() || logic_.CancelSearch() || logic_.StopReadingJobs(); });
  if (!stopped) QDialog::keyPressEvent(event);
}

void TTCPServerLogViewer::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  EventsFormStorage.Shown();
}

// The window closes even when its placement cannot be stored.
void TTCPServerLogViewer::done(int result) {
  // Closing by Esc or by the title bar also ends in done, so this one place stores the placement.
  // It is read before the dialog hides.
  RunEventHandler([this] { EventsFormStorage.Closed(CurrentPlacement()); });
  QDialog::done(result);
}

void TTCPServerLogViewer::ShowCaption(const std::string& caption) { setWindowTitle(WindowText(caption)); }

void TTCPServerLogViewer::EnableArchiveButton(bool enabled) { MoveLogFilesToArchive->setEnabled(enabled); }

void TTCPServerLogViewer::EnableFindInAllButton(bool enabled) { FindInAll->setEnabled(enabled); }

void TTCPServerLogViewer::ShowList(const std::vector<std::string>& names) {
  fillingList_ = true;
  Logs->clear();
  for (const std::string& name : names) {
    // File names are bytes in the system's encoding, so decodeName turns them into text rather
    // than WindowText.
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
  // Goes by the selection, not the current row, since on a click the current row changes first.
  // Without a selection the result is -1.
  const QList<QListWidgetItem*> selected = Logs->selectedItems();
  return selected.isEmpty() ? -1 : Logs->row(selected.front());
}

void TTCPServerLogViewer::ShowStatusText(const std::string& text) { statusText_->setText(WindowText(text)); }

void TTCPServerLogViewer::TextReplaced() { Log->DocumentReplaced(); }

void TTCPServerLogViewer::TextChanged() { Log->DocumentChanged(); }

void TTCPServerLogViewer::ShowPosition(std::size_t line, std::size_t column) { Log->ShowPosition(line, column); }

std::size_t TTCPServerLogViewer::TopLine() const { return Log->TopLine(); }

void TTCPServerLogViewer::ShowTextStatus(const std::string& text) { textStatus_->setText(WindowText(text)); }

// Replaces the whole list, where AddJobs only lengthens it; a count of 0 hides the list.
void TTCPServerLogViewer::ShowJobs(std::size_t count) {
  fillingJobs_ = true;
  jobModel_->Reset(count);
  ShowJobList(count > 0);
  fillingJobs_ = false;
}

void TTCPServerLogViewer::AddJobs(std::size_t count) {
  fillingJobs_ = true;
  jobModel_->Grow(count);
  ShowJobList(count > 0);
  fillingJobs_ = false;
}

void TTCPServerLogViewer::ShowJobList(bool shown) {
  // AddJobs comes here with each batch of jobs, so the controls are placed again only when the
  // list appears or disappears. The text's box depends on that, hence the Layout below.
  if (Jobs->isVisibleTo(this) == shown) return;
  Jobs->setVisible(shown);
  Layout();
}

void TTCPServerLogViewer::SelectJob(int index) {
  fillingJobs_ = true;
  // Naming the first cell is enough: the view selects whole rows.
  Jobs->setCurrentIndex(jobModel_->index(index, 0));
  fillingJobs_ = false;
}

void TTCPServerLogViewer::EnableSaveJob(bool enabled) {
  SaveJob->setEnabled(enabled);
  // The preview has a condition of its own and does not follow enabled. It is looked at again here
  // because this is when the logic reports a change in what can be saved.
  Preview->setEnabled(PreviewSubjectOf(logic_, programDirectory_).has_value());
}

// Asks for the subject again instead of relying on the button's state, since the Preview command
// comes here without looking at it. Without a subject nothing happens.
void TTCPServerLogViewer::PreviewClick() {
  RunEventHandler([this] {
    if (const auto subject = PreviewSubjectOf(logic_, programDirectory_))
      ShowPrintPreview(*subject, settingsFile_, this);
  });
}

// A number that is not among the choices gives index -1, which leaves the box without a choice.
void TTCPServerLogViewer::ShowCodePage(int codePage) { CodePage->setCurrentIndex(CodePage->findData(codePage)); }

// Returns the chosen file's name in the system's encoding, or an empty string when the dialog is
// cancelled; type is then left as it was. On the way in type is the filter to offer, on the way
// out the one chosen: with two types and type 1 the second is preselected, and picking the first
// sets 0.
std::string TTCPServerLogViewer::AskSaveFileName(const std::string& suggested, const std::vector<std::string>& types,
                                                 int& type) {
  QFileDialog dialog(this, "Save job as");
  dialog.setObjectName("SaveJobDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(DialogStartFolder(kForm.SaveJobFolder))));
  QStringList filters;
  // The pattern matches every file, so the filter chooses the type to save as and hides nothing in
  // the folder.
  for (const std::string& described : types) filters << WindowText(described) + " (*)";
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters.value(type));
  dialog.selectFile(QString::fromStdString(suggested));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  // A filter not found in the list gives -1, which becomes the first type.
  type = std::max<int>(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
  return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

bool TTCPServerLogViewer::AskYesNo(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, WindowText(caption), WindowText(text), QMessageBox::Yes | QMessageBox::No);
  box.setObjectName("ConfirmBox");
  // Return answers No, so a question is not confirmed by a stray key; only a press of Yes gives
  // true.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void TTCPServerLogViewer::ShowErrorMessage(const std::string& text, const std::string& caption) {
  // The text goes through DisplayTextOf, as in the error box, while the caption is taken as UTF-8.
  QMessageBox box(QMessageBox::Critical, WindowText(caption), DisplayTextOf(text).replace("\r\n", "\n"),
                  QMessageBox::Ok);
  box.setObjectName("MessageBox");
  box.exec();
}

void TTCPServerLogViewer::SetTicking(bool on) {
  // Starting a QTimer that already runs begins its interval anew, so repeated calls could put the
  // tick off again and again; a running one is left alone.
  if (on && !tick_->isActive()) tick_->start();
  if (!on) tick_->stop();
}

bool TTCPServerLogViewer::ShowsEnd() const { return Log->Viewport().ShowsEnd(); }

void TTCPServerLogViewer::ScrollToEnd() { Log->Viewport().ScrollToEnd(); }

void TTCPServerLogViewer::ShowFollow(bool on) { Follow->setChecked(on); }

// The viewer lives on this stack and exec returns only once it is closed, so settings need only
// last for the call.
void ShowLogViewer(const std::string& mask, const TLogViewerSettings& settings) {
  TTCPServerLogViewer viewer(settings);
  viewer.Logic().Open(mask);
  viewer.RestorePlacement();
  viewer.exec();
}

}  // namespace orvel
