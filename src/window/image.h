// A fixed-size picture: shows a copy of an image and reports mouse presses
// in its own pixel coordinates.
#pragma once

#include <QImage>
#include <QWidget>

namespace window {

class TImage : public QWidget {
  Q_OBJECT
public:
  explicit TImage(QWidget* parent);

  /// Replaces the shown picture and repaints.
  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return picture_; }

signals:
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  QImage picture_;
};

}  // namespace window
