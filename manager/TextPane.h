#pragma once
// The viewer's text pane. It keeps the file's bytes and decodes only the
// lines and columns on screen, so a printout of a hundred megabytes shows at
// once. Lines are shown without wrapping, in a fixed-pitch font, every byte
// as one character. Text can be selected with the mouse (Ctrl+A: all) and
// copied (Ctrl+C); it cannot be edited. Used on the GUI thread only.

#include <optional>
#include <string>

#include <QAbstractScrollArea>

#include "manager/TextLines.h"

namespace orvel {

class TTextPane : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TTextPane(QWidget* parent = nullptr);

  void SetBytes(std::string bytes);
  void AppendLine(const std::string& bytes);
  void Clear();

  std::size_t LineCount() const { return lines_.LineCount(); }
  // The line as it is shown.
  QString LineText(std::size_t index) const;
  // The first line on screen.
  std::size_t TopLine() const;

  // A place between two characters: the line and the characters before it.
  struct TPosition {
    std::size_t Line = 0;
    std::size_t Column = 0;
    friend auto operator<=>(const TPosition&, const TPosition&) = default;
  };
  void Select(TPosition from, TPosition to);
  void SelectAll();
  // The selected characters as shown, lines joined by line feeds.
  QString SelectedText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void ContentChanged();
  void UpdateScrollBars();
  int VisibleLines() const;
  TPosition PositionAt(QPoint point) const;
  // The selected columns of one line; empty when none are.
  std::pair<std::size_t, std::size_t> SelectedColumns(std::size_t line) const;

  TTextLines lines_;
  TDisplayDecoder decoder_;
  int lineHeight_ = 1;
  int charWidth_ = 1;
  std::optional<TPosition> anchor_;
  TPosition caret_;
};

}  // namespace orvel
