// The window's status line: one line of text. A text wider than the line
// is shown cut with an ellipsis, and whole in its tool tip; text() is
// always the whole text.
#pragma once

#include <QLabel>

namespace window {

class StatusLine : public QLabel {
  Q_OBJECT
public:
  explicit StatusLine(QWidget* parent) : QLabel(parent) {}

  /// True when the text does not fit and is shown cut.
  bool Elided() const;
  /// What the line shows of its text.
  QString ShownText() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};

}  // namespace window
