#include "manager/TextPane.h"

#include <algorithm>
#include <limits>

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include "platform/CodePage.h"

namespace orvel {
namespace {

constexpr int kMargin = 2;

const std::array<char16_t, 256>& DefaultCodePage() {
  static const std::array<char16_t, 256> table = platform::SingleByteCodePageTable(platform::kDefaultCodePage);
  return table;
}

QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

int ClampToInt(std::size_t value) {
  return static_cast<int>(std::min<std::size_t>(value, static_cast<std::size_t>(std::numeric_limits<int>::max())));
}

}  // namespace

TTextPane::TTextPane(QWidget* parent) : QAbstractScrollArea(parent), decoder_(DefaultCodePage()) {
  QFont font("Courier New");
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(13);
  setFont(font);
  const QFontMetrics metrics(font);
  lineHeight_ = std::max(1, metrics.lineSpacing());
  charWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
}

void TTextPane::SetBytes(std::string bytes) {
  lines_.Assign(std::move(bytes));
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  ContentChanged();
}

void TTextPane::AppendLine(const std::string& bytes) {
  lines_.AppendLine(bytes);
  ContentChanged();
}

void TTextPane::Clear() { SetBytes(std::string()); }

QString TTextPane::LineText(std::size_t index) const { return ToQString(decoder_.Decode(lines_.Line(index))); }

std::size_t TTextPane::TopLine() const { return static_cast<std::size_t>(verticalScrollBar()->value()); }

void TTextPane::ContentChanged() {
  UpdateScrollBars();
  viewport()->update();
}

int TTextPane::VisibleLines() const { return std::max(1, (viewport()->height() - kMargin) / lineHeight_); }

void TTextPane::UpdateScrollBars() {
  const int lines = ClampToInt(lines_.LineCount());
  verticalScrollBar()->setRange(0, std::max(0, lines - VisibleLines()));
  verticalScrollBar()->setPageStep(VisibleLines());
  verticalScrollBar()->setSingleStep(1);
  const std::size_t textWidth = lines_.LongestLine() * static_cast<std::size_t>(charWidth_) + 2 * kMargin;
  horizontalScrollBar()->setRange(0, std::max(0, ClampToInt(textWidth) - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(charWidth_);
}

void TTextPane::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TTextPane::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(viewport());
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::Text));
  const int ascent = QFontMetrics(font()).ascent();
  const int xOffset = horizontalScrollBar()->value();
  const std::size_t firstColumn = static_cast<std::size_t>(std::max(0, xOffset - kMargin) / charWidth_);
  const std::size_t columns = static_cast<std::size_t>(viewport()->width() / charWidth_ + 2);
  const int x = kMargin + static_cast<int>(firstColumn) * charWidth_ - xOffset;

  const std::size_t first = TopLine();
  const std::size_t last = std::min(lines_.LineCount(), first + static_cast<std::size_t>(VisibleLines()) + 1);
  int y = kMargin;
  for (std::size_t index = first; index < last; ++index, y += lineHeight_) {
    const std::string_view line = lines_.Line(index);
    if (firstColumn >= line.size()) continue;
    painter.drawText(x, y + ascent, ToQString(decoder_.Decode(line.substr(firstColumn, columns))));
  }
}

void TTextPane::keyPressEvent(QKeyEvent* event) {
  QScrollBar* vertical = verticalScrollBar();
  QScrollBar* horizontal = horizontalScrollBar();
  const bool control = event->modifiers() & Qt::ControlModifier;
  switch (event->key()) {
    case Qt::Key_Up: vertical->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: vertical->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: vertical->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Left: horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_Home: (control ? vertical : horizontal)->setValue(0); break;
    case Qt::Key_End: control ? vertical->setValue(vertical->maximum()) : horizontal->setValue(horizontal->maximum()); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  event->accept();
}

}  // namespace orvel
