/*
 * Fits the grid into the surface image and draws its frame, shell outlines and node markers.
 * FitView stores extent, centre and scale in the View, and ToScreen, ShowsOutlines and the drawing
 * functions work from them, so it has to run first and again whenever the grid's coordinates or
 * the surface's size change. ShowsOutlines makes one decision for both DrawMesh and DrawNodes,
 * which keeps the two at the same level of detail.
 */
#include "display/view.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "display/canvas.h"

namespace display {

QImage BlankSurface() {
  QImage image(DefaultWidth, DefaultHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

void FitView(View& v, const model::Grid& grid) {
  const auto& Nodes = grid.Nodes;
  // The extent starts from a real node, not from zero, so a plate lying away from the origin is
  // not stretched to it. Labels start at 1, and the grid must have at least that node.
  v.XMax = v.XMin = Nodes[1].X;
  v.ZMax = v.ZMin = Nodes[1].Z;
  for (int k = 1; k <= grid.NodeCount; ++k) {
    v.XMax = std::max(v.XMax, Nodes[k].X);
    v.XMin = std::min(v.XMin, Nodes[k].X);
    v.ZMax = std::max(v.ZMax, Nodes[k].Z);
    v.ZMin = std::min(v.ZMin, Nodes[k].Z);
  }
  v.CenterX = (v.XMax + v.XMin) / 2;
  v.CenterZ = (v.ZMax + v.ZMin) / 2;
  // Either extent is a divisor in the scale below, so a plate without width or height is refused
  // here.
  if (v.XMax == v.XMin || v.ZMax == v.ZMin) throw esoplate::Error("Floating point division by zero");
  // One scale serves both directions, which keeps the plate's proportions. On a 663 x 631 surface
  // a plate of 2 by 1 gives min(530.4 / 2, 504.8 / 1) = 265.2 pixels per unit.
  v.Scale = std::min(v.Surface.width() * 0.8 / (v.XMax - v.XMin),
                     v.Surface.height() * 0.8 / (v.ZMax - v.ZMin));
}

QPoint ToScreen(const View& v, double x, double z) {
  // nearbyint rounds half to even in the default rounding mode.
  return QPoint(int(std::nearbyint((x - v.CenterX) * v.Scale + v.Surface.width() / 2.0)),
                int(std::nearbyint(v.Surface.height() / 2.0 - (z - v.CenterZ) * v.Scale)));
}

bool ShowsOutlines(const View& v, const model::Grid& grid) {
  if (!v.Outlines || grid.Nx < 1 || grid.Ny < 1) return false;
  // This is the average shell width in pixels: a plate 530.4 pixels wide gets outlines with Nx =
  // 100 (about 5.3 each) but not with Nx = 200 (about 2.7).
  const double width = (v.XMax - v.XMin) / grid.Nx * v.Scale;
  const double height = (v.ZMax - v.ZMin) / grid.Ny * v.Scale;
  return std::min(width, height) >= MinOutlinedShell;
}

void ClearView(View& v) {
  // Cleared every cycle of a run: the pixels set directly where the surface allows.
  QImage& s = v.Surface;
  if (s.format() == QImage::Format_RGB32 && s.width() > 0 && s.height() > 0) {
    const int w = s.width(), h = s.height();
    const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
    for (int y = 0; y < h; ++y) {
      // Format_RGB32 stores one 32-bit value per pixel, which is what allows a row to be filled as
      // QRgb.
      QRgb* row = reinterpret_cast<QRgb*>(s.scanLine(y));
      std::fill(row, row + w, y == 0 || y == h - 1 ? black : white);
      row[0] = row[w - 1] = black;
    }
    return;
  }
  Canvas c(v.Surface);
  c.SetPen(Qt::black);
  c.SetBrush(Qt::white);
  c.Rectangle(0, 0, v.Surface.width(), v.Surface.height());
}

void DrawMesh(View& v, const model::Grid& grid) {
  const auto& Nodes = grid.Nodes;
  Canvas c(v.Surface);
  c.SetPen(Qt::black);
  if (!ShowsOutlines(v, grid)) {
    // The plate's border still shows where it lies.
    c.MoveTo(ToScreen(v, v.XMin, v.ZMin));
    c.LineTo(ToScreen(v, v.XMax, v.ZMin));
    c.LineTo(ToScreen(v, v.XMax, v.ZMax));
    c.LineTo(ToScreen(v, v.XMin, v.ZMax));
    c.LineTo(ToScreen(v, v.XMin, v.ZMin));
    return;
  }
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[e];
    auto at = [&](int n) { return ToScreen(v, Nodes[n].X, Nodes[n].Z); };
    // The corners are visited as N1, N2, N4, N3 because N2 and N3 lie diagonally opposite; going
    // from N2 to N3 would draw a diagonal.
    c.MoveTo(at(s.N1));
    c.LineTo(at(s.N2));
    c.LineTo(at(s.N4));
    c.LineTo(at(s.N3));
    c.LineTo(at(s.N1));
  }
}

void DrawNodes(View& v, const model::Grid& grid) {
  Canvas c(v.Surface);
  c.SetBrush(Qt::white);
  c.SetPen(Qt::black);
  // Every node marked would cover a fine grid; its supports and loads still show.
  const bool everyNode = ShowsOutlines(v, grid);
  for (int k = 1; k <= grid.NodeCount; ++k) {
    const model::TNode& n = grid.Nodes[k];
    if (!everyNode && !n.Loaded && !n.Fixed) continue;
    c.SetBrush(QColor(128, 128, 128));
    if (n.Loaded) c.SetBrush(QColor(255, 0, 0));
    // Tested after Loaded, so a node that is both loaded and fixed turns blue.
    if (n.Fixed) c.SetBrush(QColor(0, 0, 255));
    QPoint p = ToScreen(v, n.X, n.Z);
    c.Ellipse(p.x() - 2, p.y() - 2, p.x() + 2, p.y() + 2);
  }
}

}  // namespace display
