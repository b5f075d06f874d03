#include "manager/qt/PrintPreviewWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "manager/EventHandler.h"
#include "manager/PreviewFormDescription.h"
#include "manager/qt/PagePainter.h"
#include "manager/qt/PixelFont.h"

namespace orvel {
namespace {

constexpr TPreviewFormDescription kForm = kPreviewForm;

QString WindowText(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QKeySequence KeySequenceOf(const TPreviewShortcut& shortcut) {
  const Qt::KeyboardModifiers modifiers = shortcut.Control ? Qt::ControlModifier : Qt::NoModifier;
  Qt::Key key = Qt::Key_unknown;
  switch (shortcut.Key) {
    case TPreviewKey::PageUp: key = Qt::Key_PageUp; break;
    case TPreviewKey::PageDown: key = Qt::Key_PageDown; break;
    case TPreviewKey::Home: key = Qt::Key_Home; break;
    case TPreviewKey::End: key = Qt::Key_End; break;
    case TPreviewKey::Plus: key = Qt::Key_Plus; break;
    case TPreviewKey::Minus: key = Qt::Key_Minus; break;
    case TPreviewKey::P: key = Qt::Key_P; break;
    case TPreviewKey::S: key = Qt::Key_S; break;
  }
  return QKeySequence(QKeyCombination(modifiers, key));
}

QColor ColorOf(std::uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

}  // namespace

// The page itself, as large as its drawing.
class TPreviewPageArea::TSheet final : public QWidget {
 public:
  explicit TSheet(TPreviewPageArea& area) : area_(area) { setAutoFillBackground(false); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), ColorOf(kForm.Background));
    const TPageDrawing& drawing = area_.Drawing();
    if (!drawing.Page) return;
    PaintDrawing(painter, drawing, [this](const TDrawnBitmap& bitmap) {
      auto& cached = area_.images_[bitmap.Bitmap];
      if (cached.isNull()) cached = CoverImageOf(bitmap);
      return cached;
    });
  }

 private:
  TPreviewPageArea& area_;
};

TPreviewPageArea::TPreviewPageArea(const TPrintPreviewLogic& logic, QWidget* parent)
    : QScrollArea(parent), logic_(logic), sheet_(new TSheet(*this)) {
  setObjectName("PageArea");
  // Always there, so that fit width does not change the width it fits.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setWidget(sheet_);
  setWidgetResizable(false);
  viewport()->setAutoFillBackground(true);
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Window, ColorOf(kForm.Background));
  viewport()->setPalette(palette);
}

void TPreviewPageArea::Refresh(bool toTop) {
  areaWidth_ = viewport()->width();
  drawing_ = logic_.Drawing(areaWidth_);
  images_.clear();
  const TDeviceBox extent = logic_.DrawingExtent(areaWidth_);
  sheet_->resize(std::max(extent.Width, 1), std::max(extent.Height, 1));
  if (toTop) verticalScrollBar()->setValue(0);
  sheet_->update();
}

void TPreviewPageArea::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  if (viewport()->width() != areaWidth_) Refresh(false);
}

TPrintPreviewWindow::TPrintPreviewWindow(const TPreviewSubject& subject, const std::string& settingsFile,
                                         QWidget* parent)
    : QDialog(parent), logic_(*this, subject, settingsFile) {
  setObjectName(kForm.Name);
  setFont(PixelFont(kForm.Font));
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  resize(kForm.Width, kForm.Height);
  auto* tools = new QWidget;
  tools->setFixedHeight(kForm.ToolsHeight);
  BuildTools(tools);
  jobLine_ = new QLabel;
  jobLine_->setObjectName("JobLine");
  jobLine_->setFixedHeight(kForm.JobLineHeight);
  jobLine_->setContentsMargins(8, 0, 8, 0);
  area_ = new TPreviewPageArea(logic_);
  notes_ = new QLabel;
  notes_->setObjectName("Notes");
  notes_->setFixedHeight(kForm.NotesHeight);
  notes_->setContentsMargins(8, 0, 8, 0);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tools);
  layout->addWidget(jobLine_);
  layout->addWidget(area_, 1);
  layout->addWidget(notes_);

  tick_ = new QTimer(this);
  tick_->setInterval(100);
  connect(tick_, &QTimer::timeout, this, [this] { RunEventHandler([this] { logic_.Tick(); }); });
  for (const TPreviewShortcut& shortcut : kPreviewShortcuts)
    connect(new QShortcut(KeySequenceOf(shortcut), this), &QShortcut::activated, this,
            [this, command = shortcut.Command] { RunEventHandler([this, command] { (logic_.*command)(); }); });
}

TPrintPreviewWindow::~TPrintPreviewWindow() {
  RunEventHandler([this] { logic_.StopOutput(); });
}

void TPrintPreviewWindow::BuildTools(QWidget* tools) {
  const auto box = [tools](const std::vector<std::string>& choices) {
    auto* combo = new QComboBox(tools);
    for (const auto& choice : choices) combo->addItem(WindowText(choice));
    return combo;
  };
  for (const TPreviewControl& control : kForm.Controls) {
    QWidget* widget = nullptr;
    switch (control.Kind) {
      case TPreviewControlKind::Button: {
        auto* button = new QPushButton(control.Caption, tools);
        button->setAutoDefault(false);
        if (control.Click)
          connect(button, &QPushButton::clicked, this,
                  [this, click = control.Click] { RunEventHandler([this, click] { (logic_.*click)(); }); });
        widget = button;
        break;
      }
      case TPreviewControlKind::PageStatus:
        widget = pageStatus_ = new QLabel(tools);
        pageStatus_->setAlignment(Qt::AlignCenter);
        break;
      case TPreviewControlKind::ZoomBox:
        widget = zoom_ = box(TPrintPreviewLogic::ZoomChoices());
        connect(zoom_, &QComboBox::activated, this,
                [this](int choice) { RunEventHandler([this, choice] { logic_.SetZoom(choice); }); });
        break;
      case TPreviewControlKind::EmulationBox:
        widget = emulation_ = box(TPrintPreviewLogic::EmulationChoices());
        connect(emulation_, &QComboBox::activated, this,
                [this](int choice) { RunEventHandler([this, choice] { logic_.SetEmulation(choice); }); });
        break;
      case TPreviewControlKind::PaperBox:
        widget = paper_ = box(TPrintPreviewLogic::PaperChoices());
        connect(paper_, &QComboBox::activated, this,
                [this](int choice) { RunEventHandler([this, choice] { logic_.SetPaper(choice); }); });
        break;
    }
    widget->setObjectName(control.Name);
    widget->setGeometry(control.Place.Left, control.Place.Top, control.Place.Width, control.Place.Height);
    controls_.push_back(widget);
  }
}

QWidget* TPrintPreviewWindow::Control(const char* name) const {
  for (QWidget* control : controls_)
    if (control->objectName() == name) return control;
  return nullptr;
}

void TPrintPreviewWindow::ShowCaption(const std::string& caption) { setWindowTitle(WindowText(caption)); }
void TPrintPreviewWindow::ShowJobLine(const std::string& text) { jobLine_->setText(WindowText(text)); }
void TPrintPreviewWindow::ShowPageStatus(const std::string& text) { pageStatus_->setText(WindowText(text)); }
void TPrintPreviewWindow::ShowNotes(const std::string& text) { notes_->setText(WindowText(text)); }

void TPrintPreviewWindow::ShowLook(const TPreviewLook& look) {
  for (std::size_t i = 0; i < kForm.Controls.size(); ++i)
    if (kForm.Controls[i].EnabledWhen) controls_[i]->setEnabled(look.*kForm.Controls[i].EnabledWhen);
}

void TPrintPreviewWindow::ShowChoices(int zoom, int emulation, int paper) {
  zoom_->setCurrentIndex(zoom);
  emulation_->setCurrentIndex(emulation);
  paper_->setCurrentIndex(paper);
}

void TPrintPreviewWindow::PageChanged(bool toTop) { area_->Refresh(toTop); }

void TPrintPreviewWindow::SetTicking(bool on) {
  if (on && !tick_->isActive()) tick_->start();
  if (!on) tick_->stop();
}

std::string TPrintPreviewWindow::AskPdfFileName(const std::string& suggested) {
  QFileDialog dialog(this, "Save as PDF");
  dialog.setObjectName("SavePdfDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setDirectory(QDir::home());
  dialog.setNameFilters({"PDF files (*.pdf)", "All files (*)"});
  dialog.setDefaultSuffix("pdf");
  dialog.selectFile(WindowText(suggested));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

std::optional<TPageRange> TPrintPreviewWindow::BeginPrint(const std::string& title) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setDocName(WindowText(title));
  QPrintDialog dialog(printer.get(), this);
  dialog.setObjectName("PrintDialog");
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  printer_ = std::move(printer);
  printJob_ = std::make_unique<TPrintJob>(*printer_);
  return TPageRange{printer_->fromPage(), printer_->toPage()};
}

void TPrintPreviewWindow::PrintPage(const render::Page& page) { printJob_->Print(page); }

void TPrintPreviewWindow::EndPrint(bool complete) {
  // The job goes first, cancelled unless it ended.
  const std::unique_ptr<QPrinter> printer = std::move(printer_);
  const std::unique_ptr<TPrintJob> job = std::move(printJob_);
  if (job && complete) job->End();
}

void TPrintPreviewWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
      RunEventHandler([this] { return logic_.StopOutput(); }))
    return;
  QDialog::keyPressEvent(event);
}

void TPrintPreviewWindow::done(int result) {
  RunEventHandler([this] { logic_.StopOutput(); });
  QDialog::done(result);
}

void ShowPrintPreview(const TPreviewSubject& subject, const std::string& settingsFile, QWidget* parent) {
  TPrintPreviewWindow window(subject, settingsFile, parent);
  window.Logic().Open();
  window.exec();
}

}  // namespace orvel
