#pragma once
// The viewer's text pane as a Qt widget: draws what its TTextViewport lays
// out and hands it the operator's keys, mouse, wheel and scroll bars, so a
// printout of a hundred megabytes shows at once. Text can be selected with
// the mouse (Ctrl+A: all) and copied (Ctrl+C); it cannot be edited. Every
// event handler runs inside the error box's guard. Used on the GUI thread
// only.

#include <functional>
#include <memory>
#include <string>

#include <QAbstractScrollArea>
#include <QTimer>

#include "manager/TextDocument.h"
#include "manager/TextViewport.h"

namespace orvel {

class TTextPane : public QAbstractScrollArea, private ITextPaneView {
  Q_OBJECT

 public:
  explicit TTextPane(QWidget* parent = nullptr);
  ~TTextPane() override;

  // The pane starts with a document of its own; a viewer shares its
  // document with the pane instead.
  void SetDocument(std::shared_ptr<const TTextDocument> document);
  // After the document's bytes were replaced: back to the top, nothing selected.
  void DocumentReplaced() { viewport_.DocumentReplaced(); }
  // After lines were added or the way they show changed.
  void DocumentChanged() { viewport_.DocumentChanged(); }
  void ShowPosition(std::size_t line, std::size_t column) { viewport_.ShowPosition(line, column); }

  // On the pane's own document.
  void SetBytes(std::string bytes);
  void AppendLine(const std::string& bytes);
  void Clear();

  std::size_t LineCount() const { return viewport_.Document().Lines().LineCount(); }
  // The line as it is shown.
  QString LineText(std::size_t index) const;
  std::size_t TopLine() const { return viewport_.TopLine(); }
  TTextViewport& Viewport() { return viewport_; }

  using TPosition = TTextPosition;
  void Select(TPosition from, TPosition to) { viewport_.Select(from, to); }
  void SelectAll() { viewport_.SelectAll(); }
  // The selected characters as shown, lines joined by line feeds.
  QString SelectedText() const;
  // Hears how far a copy on its worker has come (UTF-8; empty once done).
  void OnCopyStatus(std::function<void(const std::string&)> show) { copyStatus_ = std::move(show); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

  // What the viewport asks of the widget.
  void Repaint() override;
  void ShowScrollBars(const TScrollBarState& vertical, const TScrollBarState& horizontal) override;
  std::span<char16_t> NewClipboardText(std::size_t length) override;
  void EndClipboardText(bool filled) override;
  void SetTicking(bool on) override;
  void ShowCopyStatus(const std::string& text) override;

 private:
  std::shared_ptr<TTextDocument> ownDocument_;
  TTextViewport viewport_;
  // While the viewport sets the scroll bars, their moves are not its input.
  bool showingScrollBars_ = false;
  QTimer* copyTick_ = nullptr;
  QString clipboardText_;
  std::function<void(const std::string&)> copyStatus_;
};

}  // namespace orvel
