// A fixed-size picture: shows a copy of an image and reports mouse presses
// in the image's own pixels. The image may hold more pixels than the widget
// has logical ones (a display scale above 1): it is then shown at that ratio,
// pixel for pixel on the device, and presses are reported in its pixels.
#pragma once

#include <QImage>
#include <QWidget>

namespace window {

class TImage : public QWidget {
  Q_OBJECT
public:
  explicit TImage(QWidget* parent);

  /// Replaces the shown picture and repaints; `ratio` is the picture's
  /// pixels per logical pixel of the widget.
  void SetPicture(const QImage& picture, double ratio = 1);
  const QImage& Picture() const { return picture_; }
  double Ratio() const { return ratio_; }

signals:
  /// A press at pixel (x, y) of the picture.
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  /// The pointer moved to pixel (x, y) with a button held.
  void MouseDrag(Qt::MouseButtons buttons, int x, int y);
  /// A button let go at pixel (x, y).
  void MouseUp(Qt::MouseButton button, int x, int y);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QImage picture_;
  double ratio_ = 1;
};

}  // namespace window
