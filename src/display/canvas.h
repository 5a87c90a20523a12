// A small drawing layer over QPainter with the conventions the drawings are
// written for: aliased one-pixel pen, and rectangles and ellipses given by
// their left/top corner and a right/bottom corner just outside the shape.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>

namespace display {

class Canvas {
public:
  explicit Canvas(QImage& image) : painter_(&image) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
    SetPen(Qt::black);
    SetBrush(Qt::white);
  }

  void SetPen(const QColor& c) { painter_.setPen(QPen(c, 1)); }
  /// Shapes filled without an outline.
  void NoPen() { painter_.setPen(Qt::NoPen); }
  void SetBrush(const QColor& c) { painter_.setBrush(c); }

  /// Outline and fill of the pixels x1 .. x2-1, y1 .. y2-1.
  void Rectangle(int x1, int y1, int x2, int y2) {
    painter_.drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
  }
  /// Ellipse inscribed in the pixels x1 .. x2-1, y1 .. y2-1.
  void Ellipse(int x1, int y1, int x2, int y2) {
    painter_.drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
  }
  void MoveTo(QPoint p) { pos_ = p; }
  void LineTo(QPoint p) {
    painter_.drawLine(pos_, p);
    pos_ = p;
  }
  /// Filled polygon with the pen's outline.
  void Polygon(const QPoint* points, int count) { painter_.drawPolygon(points, count); }

private:
  QPainter painter_;
  QPoint pos_;
};

}  // namespace display
