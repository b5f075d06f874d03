#pragma once
// The viewer's text pane. It draws the lines of a TTextDocument and decodes
// only the lines on screen, so a printout of a hundred megabytes shows at
// once. Lines are shown without wrapping, in a fixed-pitch font, one column
// a character; a page break is a dashed rule under its line. Text can be
// selected with the mouse (Ctrl+A: all) and copied (Ctrl+C); it cannot be
// edited. Used on the GUI thread only.

#include <memory>
#include <optional>
#include <string>

#include <QAbstractScrollArea>

#include "manager/TextDocument.h"
#include "manager/TextSelection.h"

class QPainter;

namespace orvel {

class TTextPane : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TTextPane(QWidget* parent = nullptr);

  // The pane starts with a document of its own; a viewer shares its
  // document with the pane instead.
  void SetDocument(std::shared_ptr<const TTextDocument> document);
  // After the document's bytes were replaced: back to the top, nothing selected.
  void DocumentReplaced();
  // After lines were added or the way they show changed.
  void DocumentChanged();
  // Scrolls so that the column of the line is on screen, the line near the top.
  void ShowPosition(std::size_t line, std::size_t column);

  // On the pane's own document.
  void SetBytes(std::string bytes);
  void AppendLine(const std::string& bytes);
  void Clear();

  std::size_t LineCount() const { return document_->Lines().LineCount(); }
  // The line as it is shown.
  QString LineText(std::size_t index) const;
  // The first line on screen.
  std::size_t TopLine() const;

  using TPosition = TTextPosition;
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

  const TTextLines& Lines() const { return document_->Lines(); }
  void DrawLine(QPainter& painter, std::size_t index, int y);

  std::shared_ptr<TTextDocument> ownDocument_;
  std::shared_ptr<const TTextDocument> document_;
  // The widest line drawn so far, in columns: tabs and tokens can make a
  // line wider than its bytes.
  std::size_t widestDrawn_ = 0;
  int lineHeight_ = 1;
  int charWidth_ = 1;
  TTextSelection selection_;
};

}  // namespace orvel
