/*
 * Builds the log window from Qt widgets and links it both ways with the logic object it owns.
 * Clicks pass through the private slots into logic_ under RunEventHandler, and logic_ acts on the
 * window through the ILogViewerView overrides, which turn byte strings into Qt text. The list
 * methods and the selection signal share fillingList_, so that changes made by code are not taken
 * for the operator's. ShowLogViewer keeps the order: open the mask, restore the placement, run
 * modally, save the placement.
 */
#include "manager/OrvelServerLogViewer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QVBoxLayout>

#include "manager/ErrorBox.h"
#include "manager/TextPane.h"

namespace orvel {
namespace {

// Sized in pixels, not points, so the text keeps its proportion to the fixed pixel heights of the
// controls at another screen resolution. The hint guides the substitute when the family is not
// installed.
QFont PixelFont(const char* family, QFont::StyleHint hint, int pixelSize) {
  QFont font(family);
  font.setStyleHint(hint);
  font.setPixelSize(pixelSize);
  return font;
}

// The length is passed on, so a null byte inside the text does not end it.
QString WindowText(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).replace("\r\n", "\n");
}

}  // namespace

TTCPServerLogViewer::TTCPServerLogViewer(const TLogViewerSettings& settings, QWidget* parent)
    : QDialog(parent),
      EventsFormStorage(settings.PlacementFile, "TTCPServerLogViewer"),
      logic_(*this, settings.ProgramDirectory, settings.Now) {
  setObjectName("TCPServerLogViewer");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  setFont(PixelFont("MS Sans Serif", QFont::SansSerif, 13));
  resize(917, 576);

  // logic_ was given this window before any of these pointers was set, so the view methods work
  // only after the constructor's body has run. Widgets made without a parent get one when their
  // layout or splitter joins the window, which then deletes them.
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

  Log = new TTextPane;
  Log->setObjectName("Log");

  Splitter = new QSplitter(Qt::Horizontal);
  Splitter->setObjectName("Splitter");
  Splitter->setHandleWidth(2);
  Splitter->setChildrenCollapsible(false);
  Splitter->addWidget(Panel2);
  Splitter->addWidget(Log);
  Splitter->setStretchFactor(1, 1);
  // The left pane starts at 249 pixels and the text gets 917 - 249 - 2 = 666, the 2 being the
  // handle. On resizing, the stretch factor gives the extra width to the text.
  Splitter->setSizes({249, 917 - 249 - 2});
  auto* whole = new QHBoxLayout(this);
  whole->setContentsMargins(0, 0, 0, 0);
  whole->addWidget(Splitter);

  connect(Refresh, &QPushButton::clicked, this, &TTCPServerLogViewer::RefreshClick);
  connect(MoveLogFilesToArchive, &QPushButton::clicked, this, &TTCPServerLogViewer::MoveLogFilesToArchiveClick);
  // On a mouse click the current row changes before the selection does, so
  // the selection's own signal is the one that tells what was selected.
  connect(Logs, &QListWidget::itemSelectionChanged, this, [this] {
    // ShowList() and SelectEntry() raise this same signal; without the flag they would call back
    // into logic_ while it is still updating the window.
    if (!fillingList_) LogsClick();
  });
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

// Geometry and show state are applied separately: a stored state without geometry still maximizes
// the window, after it has been centred.
void TTCPServerLogViewer::RestorePlacement() {
  const std::optional<TRestoredPlacement> stored = EventsFormStorage.Load(logicalDpiY());
  if (stored && stored->Geometry) {
    const TWindowPlacement& geometry = *stored->Geometry;
    setGeometry(geometry.Left, geometry.Top, geometry.Width, geometry.Height);
  } else {
    // With a 1920x1080 area at the origin and a 917x576 window, the centres are (959, 539) and
    // (458, 287), so the window moves to (501, 252).
    move(screen()->availableGeometry().center() - rect().center());
  }
  // A modal window that opened minimized would hide itself from the
  // operator: a minimized one comes back in its normal state.
  if (stored && stored->ShowState == TShowState::Maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void TTCPServerLogViewer::SavePlacementIfNotSaved() {
  if (placementSaved_) return;
  // A maximized window stores the rectangle it would return to, not the full screen; geometry()
  // serves when Qt has no normal one.
  const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
  const TShowState state = isMaximized()   ? TShowState::Maximized
                           : isMinimized() ? TShowState::Minimized
                                           : TShowState::Normal;
  EventsFormStorage.Save({normal.x(), normal.y(), normal.width(), normal.height(), state, logicalDpiY()});
  // Set only after Save() returns, so a save that throws leaves the flag false and the next call
  // tries again.
  placementSaved_ = true;
}

// Accepting, rejecting and closing the dialog all end here. The placement is read before
// QDialog::done() hides the window.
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
    // File names are bytes in the file system's encoding, hence decodeName() and not WindowText().
    // The list owns its items and clear() deletes them.
    auto* item = new QListWidgetItem(QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size()))));
    // Every item gets the same height, as setUniformItemSizes(true) requires.
    item->setSizeHint(QSize(0, 16));
    Logs->addItem(item);
  }
  // Leaves no row selected, so SelectedEntry() gives -1 until one is chosen.
  Logs->setCurrentRow(-1);
  fillingList_ = false;
}

void TTCPServerLogViewer::SelectEntry(int index) {
  fillingList_ = true;
  Logs->setCurrentRow(index);
  fillingList_ = false;
}

// Reads the selection, not the current row, which may already have moved on. The result is an
// index into the names last given to ShowList().
int TTCPServerLogViewer::SelectedEntry() const {
  const QList<QListWidgetItem*> selected = Logs->selectedItems();
  return selected.isEmpty() ? -1 : Logs->row(selected.front());
}

void TTCPServerLogViewer::ShowStatusText(const std::string& text) { statusText_->setText(WindowText(text)); }

void TTCPServerLogViewer::ShowText(std::string bytes) { Log->SetBytes(std::move(bytes)); }

void TTCPServerLogViewer::AppendTextLine(const std::string& bytes) { Log->AppendLine(bytes); }

void TTCPServerLogViewer::ClearText() { Log->Clear(); }

bool TTCPServerLogViewer::AskYesNo(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, WindowText(caption), WindowText(text), QMessageBox::Yes | QMessageBox::No);
  box.setObjectName("ConfirmBox");
  // Enter answers No, and anything but a Yes returns false.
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
  // Runs outside RunEventHandler, so an exception from it leaves this function before the window
  // is shown.
  viewer.Logic().Open(mask);
  viewer.RestorePlacement();
  viewer.exec();
  // Closing has stored the placement; when that failed, going away tries once more.
  RunEventHandler([&viewer] { viewer.SavePlacementIfNotSaved(); });
}

// Needs the application object to exist, as applicationFilePath() is empty without it. Both parts
// go back to the file system's encoding.
std::string DefaultPlacementFile() {
  const QString configDirectory = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const QString programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  return TFormPlacementStorage::SettingsFileName(QFile::encodeName(configDirectory).toStdString(),
                                                 QFile::encodeName(programName).toStdString());
}

}  // namespace orvel
