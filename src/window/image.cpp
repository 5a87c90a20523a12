/*
 * Paints a stored image scaled down by its ratio of pixels and turns mouse events into signals in
 * image pixels. Painting divides by the same ratio that the mouse handlers multiply by, so the
 * pixel reported is the one drawn under the pointer.
 */
#include "window/image.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace window {

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const QImage& picture, double ratio) {
  picture_ = picture;
  ratio_ = ratio > 0 ? ratio : 1;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (ratio_ == 1) {
    p.drawImage(0, 0, picture_);
    return;
  }
  p.drawImage(QRectF(0, 0, picture_.width() / ratio_, picture_.height() / ratio_), picture_);
}

void TImage::mousePressEvent(QMouseEvent* event) {
  // The picture's pixel under the pointer: the one whose square holds it.
  const QPointF at = event->position() * ratio_;
  emit MouseDown(event->button(), event->modifiers(), int(std::floor(at.x())), int(std::floor(at.y())));
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position() * ratio_;
  if (event->buttons() != Qt::NoButton)
    emit MouseDrag(event->buttons(), int(std::floor(at.x())), int(std::floor(at.y())));
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF at = event->position() * ratio_;
  emit MouseUp(event->button(), int(std::floor(at.x())), int(std::floor(at.y())));
}

}  // namespace window
