#include "manager/qt/TextPane.h"

#include <algorithm>
#include <limits>
#include <span>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace orvel {
namespace {

constexpr int kMargin = 2;

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QColor MarkColor(TMarkKind kind) {
  switch (kind) {
    case TMarkKind::EscToken: return QColor(225, 225, 225);
    case TMarkKind::Job: return QColor(214, 232, 250);
    case TMarkKind::Match: return QColor(255, 240, 120);
    case TMarkKind::CurrentMatch: return QColor(255, 160, 40);
  }
  return {};
}

int ClampToInt(std::size_t value) {
  return static_cast<int>(std::min<std::size_t>(value, static_cast<std::size_t>(std::numeric_limits<int>::max())));
}

}  // namespace

TTextPane::TTextPane(QWidget* parent)
    : QAbstractScrollArea(parent), ownDocument_(std::make_shared<TTextDocument>()), document_(ownDocument_) {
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

void TTextPane::SetDocument(std::shared_ptr<const TTextDocument> document) {
  ownDocument_.reset();
  document_ = std::move(document);
  DocumentReplaced();
}

void TTextPane::DocumentReplaced() {
  selection_.Clear();
  widestDrawn_ = 0;
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  ContentChanged();
}

void TTextPane::DocumentChanged() {
  widestDrawn_ = 0;
  ContentChanged();
}

void TTextPane::ShowPosition(std::size_t line, std::size_t column) {
  UpdateScrollBars();
  const std::size_t top = line > 2 ? line - 2 : 0;
  verticalScrollBar()->setValue(ClampToInt(top));
  const int x = ClampToInt(column) * charWidth_;
  QScrollBar* horizontal = horizontalScrollBar();
  if (x < horizontal->value() || x + 4 * charWidth_ > horizontal->value() + viewport()->width())
    horizontal->setValue(std::max(0, x - viewport()->width() / 3));
  viewport()->update();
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

QString TTextPane::LineText(std::size_t index) const { return ToQString(document_->DisplayLine(index).Text); }

std::size_t TTextPane::TopLine() const { return static_cast<std::size_t>(verticalScrollBar()->value()); }

void TTextPane::ContentChanged() {
  UpdateScrollBars();
  viewport()->update();
}

int TTextPane::VisibleLines() const { return std::max(1, (viewport()->height() - kMargin) / lineHeight_); }

void TTextPane::UpdateScrollBars() {
  const int lines = ClampToInt(Lines().LineCount());
  verticalScrollBar()->setRange(0, std::max(0, lines - VisibleLines()));
  verticalScrollBar()->setPageStep(VisibleLines());
  verticalScrollBar()->setSingleStep(1);
  const std::size_t columns = std::max(Lines().LongestLine(), widestDrawn_);
  const std::size_t textWidth = columns * static_cast<std::size_t>(charWidth_) + 2 * kMargin;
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
  const std::size_t widest = widestDrawn_;
  const std::size_t first = TopLine();
  const std::size_t last = std::min(Lines().LineCount(), first + static_cast<std::size_t>(VisibleLines()) + 1);
  int y = kMargin;
  for (std::size_t index = first; index < last; ++index, y += lineHeight_) DrawLine(painter, index, y);
  if (widestDrawn_ > widest && widestDrawn_ > Lines().LongestLine()) UpdateScrollBars();
}

// Marks under the text, then the text, then the selection over both.
void TTextPane::DrawLine(QPainter& painter, std::size_t index, int y) {
  const int xOffset = horizontalScrollBar()->value();
  const std::size_t firstColumn = static_cast<std::size_t>(std::max(0, xOffset - kMargin) / charWidth_);
  const std::size_t columns = static_cast<std::size_t>(viewport()->width() / charWidth_ + 2);
  // One column more than the screen holds tells a cut line from a short one.
  const TDisplayLine shown = document_->DisplayColumns(index, firstColumn, columns + 1);
  widestDrawn_ = std::max(widestDrawn_, shown.EndColumn());
  const int ascent = QFontMetrics(font()).ascent();
  const auto xOf = [&](std::size_t column) { return kMargin + ClampToInt(column) * charWidth_ - xOffset; };

  for (const TMark& mark : shown.Marks) {
    const int right = mark.To > shown.EndColumn() ? viewport()->width() : xOf(mark.To);
    painter.fillRect(QRect(xOf(mark.From), y, right - xOf(mark.From), lineHeight_), MarkColor(mark.Kind));
  }
  const QString text = ToQString(std::u16string_view(shown.Text).substr(0, columns));
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(xOf(shown.FirstColumn), y + ascent, text);
  if (Lines().PageBreakAfter(index)) {
    painter.save();
    painter.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DashLine));
    painter.drawLine(0, y + lineHeight_ - 1, viewport()->width(), y + lineHeight_ - 1);
    painter.restore();
  }
  const auto [from, to] = selection_.Columns(index, shown.EndColumn());
  if (from >= to) return;
  const QRect selected(xOf(from), y, ClampToInt(to - from) * charWidth_, lineHeight_);
  painter.save();
  painter.setClipRect(selected);
  painter.fillRect(selected, palette().color(QPalette::Highlight));
  painter.setPen(palette().color(QPalette::HighlightedText));
  painter.drawText(xOf(shown.FirstColumn), y + ascent, text);
  painter.restore();
}

void TTextPane::Select(TPosition from, TPosition to) {
  selection_.Select(from, to);
  viewport()->update();
}

void TTextPane::SelectAll() {
  selection_.SelectAll(*document_);
  viewport()->update();
}

// Written straight into the string: a selection may be hundreds of megabytes.
QString TTextPane::SelectedText() const {
  QString text(static_cast<qsizetype>(selection_.TextLength(*document_, u"\n")), Qt::Uninitialized);
  selection_.WriteText(*document_, u"\n", std::span(reinterpret_cast<char16_t*>(text.data()), static_cast<std::size_t>(text.size())));
  return text;
}

TTextPane::TPosition TTextPane::PositionAt(QPoint point) const {
  const int row = std::max(0, point.y() - kMargin) / lineHeight_;
  const std::size_t count = Lines().LineCount();
  const std::size_t line = std::min(TopLine() + static_cast<std::size_t>(row), count == 0 ? 0 : count - 1);
  const int x = std::max(0, point.x() + horizontalScrollBar()->value() - kMargin + charWidth_ / 2);
  const std::size_t column = static_cast<std::size_t>(x / charWidth_);
  return {line, count == 0 ? 0 : std::min(column, document_->DisplayColumns(line, column, 1).EndColumn())};
}

void TTextPane::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || Lines().LineCount() == 0) return QAbstractScrollArea::mousePressEvent(event);
  const TPosition position = PositionAt(event->position().toPoint());
  Select(position, position);
}

void TTextPane::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !selection_.Active()) return QAbstractScrollArea::mouseMoveEvent(event);
  // Dragging past the top or bottom edge scrolls on.
  const int y = event->position().toPoint().y();
  if (y < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (y > viewport()->height()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  selection_.MoveCaret(PositionAt(event->position().toPoint()));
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
    case Qt::Key_Home: (control ? vertical : horizontal)->setValue(0); break;
    case Qt::Key_End: control ? vertical->setValue(vertical->maximum()) : horizontal->setValue(horizontal->maximum()); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  event->accept();
}

}  // namespace orvel
