#pragma once
// The viewer's text pane. It keeps the file's bytes and decodes only the
// lines and columns on screen, so a printout of a hundred megabytes shows at
// once. Lines are shown without wrapping, in a fixed-pitch font, every byte
// as one character. Used on the GUI thread only.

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

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ContentChanged();
  void UpdateScrollBars();
  int VisibleLines() const;

  TTextLines lines_;
  TDisplayDecoder decoder_;
  int lineHeight_ = 1;
  int charWidth_ = 1;
};

}  // namespace orvel
