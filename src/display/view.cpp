#include "display/view.h"

#include <algorithm>
#include <cmath>

#include "display/canvas.h"
#include "model/convert.h"
#include "model/grid.h"

namespace display {

namespace {
QImage BlankSurface() {
  QImage image(DefaultWidth, DefaultHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}
}  // namespace

QImage Surface = BlankSurface();
double XMax = 0, XMin = 0, ZMax = 0, ZMin = 0, CenterX = 0, CenterZ = 0, Scale = 0;

void FitView() {
  using model::Nodes;
  XMax = XMin = Nodes[1].X;
  ZMax = ZMin = Nodes[1].Z;
  for (int k = 1; k <= model::NodeCount; ++k) {
    XMax = std::max(XMax, Nodes[k].X);
    XMin = std::min(XMin, Nodes[k].X);
    ZMax = std::max(ZMax, Nodes[k].Z);
    ZMin = std::min(ZMin, Nodes[k].Z);
  }
  CenterX = (XMax + XMin) / 2;
  CenterZ = (ZMax + ZMin) / 2;
  if (XMax == XMin || ZMax == ZMin) throw esoplate::Error("Floating point division by zero");
  Scale = std::min(Surface.width() * 0.8 / (XMax - XMin), Surface.height() * 0.8 / (ZMax - ZMin));
}

QPoint ToScreen(double x, double z) {
  // nearbyint rounds half to even in the default rounding mode.
  return QPoint(int(std::nearbyint((x - CenterX) * Scale + Surface.width() / 2.0)),
                int(std::nearbyint(Surface.height() / 2.0 - (z - CenterZ) * Scale)));
}

void ClearView() {
  Canvas c(Surface);
  c.SetPen(Qt::black);
  c.SetBrush(Qt::white);
  c.Rectangle(0, 0, Surface.width(), Surface.height());
}

void DrawMesh() {
  using model::Nodes;
  Canvas c(Surface);
  c.SetPen(Qt::black);
  for (int e = 1; e <= model::ShellCount; ++e) {
    const model::TShell& s = model::Shells[e];
    auto at = [&](int n) { return ToScreen(Nodes[n].X, Nodes[n].Z); };
    c.MoveTo(at(s.N1));
    c.LineTo(at(s.N2));
    c.LineTo(at(s.N4));
    c.LineTo(at(s.N3));
    c.LineTo(at(s.N1));
  }
}

void DrawNodes() {
  Canvas c(Surface);
  c.SetBrush(Qt::white);
  c.SetPen(Qt::black);
  for (int k = 1; k <= model::NodeCount; ++k) {
    const model::TNode& n = model::Nodes[k];
    c.SetBrush(QColor(128, 128, 128));
    if (n.Loaded) c.SetBrush(QColor(255, 0, 0));
    if (n.Fixed) c.SetBrush(QColor(0, 0, 255));
    QPoint p = ToScreen(n.X, n.Z);
    c.Ellipse(p.x() - 2, p.y() - 2, p.x() + 2, p.y() + 2);
  }
}

}  // namespace display
