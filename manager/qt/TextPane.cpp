#include "manager/qt/TextPane.h"

#include <optional>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "manager/qt/ErrorBox.h"
#include "manager/qt/PixelFont.h"
#include "platform/LargePages.h"

namespace orvel {
namespace {

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QRect QRectOf(const TPixelRect& rect) {
  return QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
}

std::optional<TPaneKey> PaneKeyOf(int key) {
  switch (key) {
    case Qt::Key_Up: return TPaneKey::Up;
    case Qt::Key_Down: return TPaneKey::Down;
    case Qt::Key_PageUp: return TPaneKey::PageUp;
    case Qt::Key_PageDown: return TPaneKey::PageDown;
    case Qt::Key_Left: return TPaneKey::Left;
    case Qt::Key_Right: return TPaneKey::Right;
    case Qt::Key_Home: return TPaneKey::Home;
    case Qt::Key_End: return TPaneKey::End;
    case Qt::Key_A: return TPaneKey::A;
    case Qt::Key_C: return TPaneKey::C;
    case Qt::Key_Insert: return TPaneKey::Insert;
    case Qt::Key_Escape: return TPaneKey::Escape;
    default: return std::nullopt;
  }
}

class TPainterCanvas final : public ITextCanvas {
 public:
  TPainterCanvas(QPainter& painter, const QPalette& palette, int ascent)
      : painter_(painter), palette_(palette), ascent_(ascent), pictureFont_(PixelFont(kViewerForm.PictureFont)) {}

  void FillMark(const TPixelRect& rect, TRgb colour) override {
    painter_.fillRect(QRectOf(rect), QColor(colour.Red, colour.Green, colour.Blue));
  }
  void DrawText(int left, int top, std::u16string_view text, bool selected, const TPixelRect& clip) override {
    painter_.save();
    painter_.setClipRect(QRectOf(clip));
    painter_.setPen(palette_.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter_.drawText(left, top + ascent_, ToQString(text));
    painter_.restore();
  }
  void DrawPageBreak(int y, int left, int right) override {
    painter_.save();
    painter_.setPen(QPen(palette_.color(QPalette::Mid), 1, Qt::DashLine));
    painter_.drawLine(left, y, right, y);
    painter_.restore();
  }
  void FillSelection(const TPixelRect& rect) override {
    painter_.fillRect(QRectOf(rect), palette_.color(QPalette::Highlight));
  }
  void DrawPictureLetter(int left, int top, char letter, bool selected, const TPixelRect& clip) override {
    painter_.save();
    painter_.setClipRect(QRectOf(clip));
    painter_.setFont(pictureFont_);
    painter_.setPen(palette_.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter_.drawText(left, top + QFontMetrics(pictureFont_).ascent(), QString(QChar(letter)));
    painter_.restore();
  }

 private:
  QPainter& painter_;
  const QPalette& palette_;
  int ascent_;
  QFont pictureFont_;
};

}  // namespace

TTextPane::TTextPane(QWidget* parent)
    : QAbstractScrollArea(parent),
      ownDocument_(std::make_shared<TTextDocument>()),
      viewport_(*this, ownDocument_, u"\n") {
  const QFont font = PixelFont(kViewerForm.ListFont);
  setFont(font);
  const QFontMetrics metrics(font);
  viewport_.SetCell(metrics.horizontalAdvance(QLatin1Char('M')), metrics.lineSpacing());
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  const auto follow = [this](QScrollBar* bar, void (TTextViewport::*follower)(TScrollAction, int)) {
    connect(bar, &QScrollBar::valueChanged, this, [this, follower](int value) {
      if (!showingScrollBars_) RunEventHandler([&] { (viewport_.*follower)(TScrollAction::ToPosition, value); });
    });
  };
  follow(verticalScrollBar(), &TTextViewport::VerticalScroll);
  follow(horizontalScrollBar(), &TTextViewport::HorizontalScroll);
  copyTick_ = new QTimer(this);
  copyTick_->setInterval(100);
  connect(copyTick_, &QTimer::timeout, this, [this] { RunEventHandler([this] { viewport_.Tick(); }); });
}

// A copy's worker may be writing into the clipboard's text: it is stopped
// while the pane is whole. Its owner, which heard of the copy, may be gone.
TTextPane::~TTextPane() {
  copyStatus_ = nullptr;
  viewport_.StopCopy();
}

void TTextPane::SetDocument(std::shared_ptr<const TTextDocument> document) {
  ownDocument_.reset();
  viewport_.SetDocument(std::move(document));
}

void TTextPane::SetBytes(std::string bytes) {
  if (ownDocument_) ownDocument_->Assign(std::move(bytes));
  DocumentReplaced();
}

void TTextPane::AppendLine(const std::string& bytes) {
  if (ownDocument_) ownDocument_->AppendLine(bytes);
  DocumentChanged();
}

void TTextPane::Clear() { SetBytes(std::string()); }

QString TTextPane::LineText(std::size_t index) const {
  return ToQString(viewport_.Document().DisplayLine(index).Text);
}

QString TTextPane::SelectedText() const {
  QString text(static_cast<qsizetype>(viewport_.SelectedTextLength()), Qt::Uninitialized);
  viewport_.WriteSelectedText(std::span(reinterpret_cast<char16_t*>(text.data()), static_cast<std::size_t>(text.size())));
  return text;
}

void TTextPane::Repaint() { viewport()->update(); }

void TTextPane::ShowScrollBars(const TScrollBarState& vertical, const TScrollBarState& horizontal) {
  showingScrollBars_ = true;
  for (const auto& [bar, state] : {std::pair{verticalScrollBar(), vertical}, std::pair{horizontalScrollBar(), horizontal}}) {
    bar->setRange(0, state.Maximum);
    bar->setPageStep(state.Page);
    bar->setSingleStep(1);
    bar->setValue(state.Position);
  }
  showingScrollBars_ = false;
}

std::span<char16_t> TTextPane::NewClipboardText(std::size_t length) {
  clipboardText_ = QString(static_cast<qsizetype>(length), Qt::Uninitialized);
  // Filled once by the copy's worker: hundreds of megabytes fault in fewer pages.
  platform::AdviseLargePages(clipboardText_.data(), length * sizeof(char16_t));
  return std::span(reinterpret_cast<char16_t*>(clipboardText_.data()), length);
}

void TTextPane::EndClipboardText(bool filled) {
  if (filled) QGuiApplication::clipboard()->setText(clipboardText_);
  clipboardText_ = QString();
}

void TTextPane::SetTicking(bool on) {
  if (on)
    copyTick_->start();
  else
    copyTick_->stop();
}

void TTextPane::ShowCopyStatus(const std::string& text) {
  if (copyStatus_) copyStatus_(text);
}

void TTextPane::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  RunEventHandler([this] { viewport_.Resize(viewport()->width(), viewport()->height()); });
}

void TTextPane::paintEvent(QPaintEvent* /*event*/) {
  RunPaintHandler([this] {
    QPainter painter(viewport());
    painter.setFont(font());
    TPainterCanvas canvas(painter, palette(), QFontMetrics(font()).ascent());
    viewport_.Paint(canvas);
  });
}

// A key the pane acts on is not passed on, also when acting on it failed:
// the scroll area would scroll for it once more.
void TTextPane::keyPressEvent(QKeyEvent* event) {
  const std::optional<TPaneKey> key = PaneKeyOf(event->key());
  bool passOn = !key;
  if (key) RunEventHandler([&] { passOn = !viewport_.Key(*key, event->modifiers() & Qt::ControlModifier); });
  if (!passOn) return event->accept();
  QAbstractScrollArea::keyPressEvent(event);
}

void TTextPane::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  RunEventHandler([&] { viewport_.MouseDown(at.x(), at.y()); });
}

void TTextPane::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return QAbstractScrollArea::mouseMoveEvent(event);
  const QPoint at = event->position().toPoint();
  RunEventHandler([&] { viewport_.MouseMove(at.x(), at.y()); });
}

void TTextPane::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
  viewport_.MouseUp();
  event->accept();
}

void TTextPane::wheelEvent(QWheelEvent* event) {
  // Qt counts a horizontal wheel's turn to the left as positive.
  const QPoint delta = event->angleDelta();
  RunEventHandler([&] { viewport_.Wheel(delta.y(), -delta.x()); });
  event->accept();
}

}  // namespace orvel
