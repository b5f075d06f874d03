/*
 * Draws text as a fixed-pitch grid in a scroll area, one byte to a column, and handles scrolling,
 * selecting and copying by mouse and keyboard. The vertical scroll bar counts lines and the
 * horizontal one pixels; painting and hit testing both start from their values. New text goes into
 * lines_, then the scroll ranges are recomputed and the viewport repainted. The selection runs
 * between anchor_ and caret_, and both painting and copying take their columns from
 * SelectedColumns.
 */
#include "manager/TextPane.h"

#include <algorithm>
#include <limits>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "platform/CodePage.h"

namespace orvel {
namespace {

constexpr int kMargin = 2;

// Built on the first call and kept, so later panes don't build the table again.
const std::array<char16_t, 256>& DefaultCodePage() {
  static const std::array<char16_t, 256> table = platform::SingleByteCodePageTable(platform::kDefaultCodePage);
  return table;
}

// The size is passed along, so a zero character inside the text doesn't end it.
QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Scroll bars take ints: a larger count stops at the int maximum instead of turning negative.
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
  // Both sizes are divisors in the painting and hit testing below, so neither may be 0.
  lineHeight_ = std::max(1, metrics.lineSpacing());
  charWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
}

// The old selection's positions mean nothing in the new text. Dropping anchor_ is enough, since
// caret_ isn't read without it.
void TTextPane::SetBytes(std::string bytes) {
  lines_.Assign(std::move(bytes));
  anchor_.reset();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  ContentChanged();
}

// Scroll position and selection stay: text is added at the end, so the earlier line numbers still
// hold.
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

// Whole lines only, and at least one: a height of 200 with 15-pixel lines gives 198 / 15 = 13.
int TTextPane::VisibleLines() const { return std::max(1, (viewport()->height() - kMargin) / lineHeight_); }

void TTextPane::UpdateScrollBars() {
  const int lines = ClampToInt(lines_.LineCount());
  // The last line stops at the bottom edge: 100 lines with 13 visible give a maximum of 87,
  // showing 87 to 99.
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
  // The first column at least partly in view. With 8-pixel characters and an offset of 21, (21 -
  // 2) / 8 = 2, and x below becomes 2 + 16 - 21 = -3, so column 2 is drawn cut by the left edge.
  const std::size_t firstColumn = static_cast<std::size_t>(std::max(0, xOffset - kMargin) / charWidth_);
  const std::size_t columns = static_cast<std::size_t>(viewport()->width() / charWidth_ + 2);
  const int x = kMargin + static_cast<int>(firstColumn) * charWidth_ - xOffset;

  const std::size_t first = TopLine();
  // One line more than fits whole, for the one cut by the bottom edge.
  const std::size_t last = std::min(lines_.LineCount(), first + static_cast<std::size_t>(VisibleLines()) + 1);
  int y = kMargin;
  for (std::size_t index = first; index < last; ++index, y += lineHeight_) {
    const std::string_view line = lines_.Line(index);
    // Nothing of this line reaches the view; the loop header still moves y on.
    if (firstColumn >= line.size()) continue;
    const QString text = ToQString(decoder_.Decode(line.substr(firstColumn, columns)));
    painter.drawText(x, y + ascent, text);
    const auto [from, to] = SelectedColumns(index);
    if (from >= to) continue;
    const QRect selected(kMargin + static_cast<int>(from) * charWidth_ - xOffset, y,
                         static_cast<int>(to - from) * charWidth_, lineHeight_);
    // The same text is drawn again at the same x, clipped to the selection, so its glyphs stay in
    // place and only the colours change. The restore brings back pen and clip for the next line.
    painter.save();
    painter.setClipRect(selected);
    painter.fillRect(selected, palette().color(QPalette::Highlight));
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.drawText(x, y + ascent, text);
    painter.restore();
  }
}

// The ends may come in either order; readers sort them. Equal ends select nothing but set the
// anchor for a drag.
void TTextPane::Select(TPosition from, TPosition to) {
  anchor_ = from;
  caret_ = to;
  viewport()->update();
}

void TTextPane::SelectAll() {
  // With no lines, the subtraction below would wrap around.
  if (lines_.LineCount() == 0) return;
  const std::size_t last = lines_.LineCount() - 1;
  Select({0, 0}, {last, lines_.Line(last).size()});
}

std::pair<std::size_t, std::size_t> TTextPane::SelectedColumns(std::size_t line) const {
  if (!anchor_) return {0, 0};
  const TPosition start = std::min(*anchor_, caret_);
  const TPosition end = std::max(*anchor_, caret_);
  if (line < start.Line || line > end.Line) return {0, 0};
  const std::size_t length = lines_.Line(line).size();
  const std::size_t from = line == start.Line ? std::min(start.Column, length) : 0;
  const std::size_t to = line == end.Line ? std::min(end.Column, length) : length;
  return {from, std::max(from, to)};
}

QString TTextPane::SelectedText() const {
  QString text;
  if (!anchor_) return text;
  const std::size_t first = std::min(*anchor_, caret_).Line;
  const std::size_t last = std::max(*anchor_, caret_).Line;
  for (std::size_t line = first; line <= last && line < lines_.LineCount(); ++line) {
    const auto [from, to] = SelectedColumns(line);
    // Put before each line but the first, so the text gets no break after its last line.
    if (line > first) text += QLatin1Char('\n');
    text += ToQString(decoder_.Decode(lines_.Line(line).substr(from, to - from)));
  }
  return text;
}

TTextPane::TPosition TTextPane::PositionAt(QPoint point) const {
  const int row = std::max(0, point.y() - kMargin) / lineHeight_;
  const std::size_t line =
      std::min(TopLine() + static_cast<std::size_t>(row), lines_.LineCount() == 0 ? 0 : lines_.LineCount() - 1);
  // Half a character is added to pick the nearest gap between characters: unscrolled, with 8-pixel
  // characters, x = 13 gives 15 / 8 = 1 and x = 14 gives 16 / 8 = 2. A column equal to the line's
  // size is the gap after its last character.
  const int x = std::max(0, point.x() + horizontalScrollBar()->value() - kMargin + charWidth_ / 2);
  const std::size_t column = static_cast<std::size_t>(x / charWidth_);
  return {line, lines_.LineCount() == 0 ? 0 : std::min(column, lines_.Line(line).size())};
}

void TTextPane::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || lines_.LineCount() == 0) return QAbstractScrollArea::mousePressEvent(event);
  const TPosition position = PositionAt(event->position().toPoint());
  Select(position, position);
}

void TTextPane::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !anchor_) return QAbstractScrollArea::mouseMoveEvent(event);
  // Dragging past the top or bottom edge scrolls on.
  const int y = event->position().toPoint().y();
  // Scrolls before the caret is placed, so that PositionAt sees the new top line and the selection
  // grows with it.
  if (y < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (y > viewport()->height()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  caret_ = PositionAt(event->position().toPoint());
  viewport()->update();
}

void TTextPane::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
  event->accept();
}

void TTextPane::keyPressEvent(QKeyEvent* event) {
  QScrollBar* vertical = verticalScrollBar();
  QScrollBar* horizontal = horizontalScrollBar();
  if (event->matches(QKeySequence::Copy)) {
    QGuiApplication::clipboard()->setText(SelectedText());
    return event->accept();
  }
  if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
    return event->accept();
  }
  const bool control = event->modifiers() & Qt::ControlModifier;
  switch (event->key()) {
    case Qt::Key_Up: vertical->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: vertical->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: vertical->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Left: horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    // Home and End move the view, not the caret: sideways alone, through the lines with Control.
    case Qt::Key_Home: (control ? vertical : horizontal)->setValue(0); break;
    case Qt::Key_End: control ? vertical->setValue(vertical->maximum()) : horizontal->setValue(horizontal->maximum()); break;
    // Returns past the accept below, leaving the event to the base class.
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  event->accept();
}

}  // namespace orvel
