#include "display/problem_view.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace display {

namespace {

QPoint NodePixel(const View& view, const model::Grid& grid, int node) {
  return ToScreen(view, grid.Nodes[size_t(node)].X, grid.Nodes[size_t(node)].Z);
}

// Pixels of a shell: from its top-left corner to just before its bottom-right one.
QRect ShellPixels(const View& view, const model::Grid& grid, int e) {
  const model::TShell& s = grid.Shells[size_t(e)];
  return QRect(NodePixel(view, grid, s.N3), NodePixel(view, grid, s.N2) - QPoint(1, 1));
}

// Symbol size: a shell's width, between 6 and 12 pixels.
int SymbolSize(const View& view, const model::Grid& grid) {
  const double shell = std::min(grid.Width, grid.Height) * view.Scale;
  return std::clamp(int(shell), 6, 12);
}

}  // namespace

void DrawRole(View& view, const model::Grid& grid, const std::vector<int>& shells, model::Role role) {
  QPainter p(&view.Surface);
  p.setPen(Qt::NoPen);
  // Hatched from the surface's origin, so neighbouring shells join into one pattern.
  p.setBrushOrigin(0, 0);
  const QBrush hatch(QColor(150, 150, 150), Qt::BDiagPattern);
  for (int e : shells) {
    const QRect r = ShellPixels(view, grid, e);
    switch (role) {
      case model::Role::Design: p.fillRect(r, Qt::white); break;
      case model::Role::Solid: p.fillRect(r, QColor::fromRgb(SolidTint)); break;
      case model::Role::Void:
        p.fillRect(r, QColor::fromRgb(VoidTint));
        p.fillRect(r, hatch);
        break;
    }
  }
}

void DrawRoles(View& view, const model::Grid& grid, const model::Problem& problem) {
  if (problem.Roles.empty()) return;
  std::vector<int> solid, empty;
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::Role role = problem.RoleOf(e);
    if (role == model::Role::Solid) solid.push_back(e);
    if (role == model::Role::Void) empty.push_back(e);
  }
  DrawRole(view, grid, solid, model::Role::Solid);
  DrawRole(view, grid, empty, model::Role::Void);
}

void DrawSupportsAndLoads(View& view, const model::Grid& grid, const model::Problem& problem, int loadCase) {
  QPainter p(&view.Surface);
  p.setRenderHint(QPainter::Antialiasing, true);
  const int size = SymbolSize(view, grid);
  const QColor blue(0, 0, 255), red(220, 0, 0);
  for (const model::Support& s : problem.Supports)
    for (int n : s.Nodes) {
      const QPointF at = NodePixel(view, grid, n);
      const double h = size, w = size * 0.6;
      // The triangle's apex on the node, its base away from it: below for
      // Z and both, to the left for X.
      const bool alongX = s.Holds == model::Hold::X;
      auto point = [&](double along, double across) {
        return alongX ? at + QPointF(-along, across) : at + QPointF(across, along);
      };
      const QPointF tri[3] = {at, point(h, -w), point(h, w)};
      p.setPen(QPen(blue, 1));
      if (s.Holds == model::Hold::X || s.Holds == model::Hold::Z) {
        // A roller: an open triangle on two wheels, free along its base.
        p.setBrush(Qt::white);
        p.drawPolygon(tri, 3);
        const double r = size * 0.18;
        p.setBrush(blue);
        p.drawEllipse(point(h + r, -w / 2), r, r);
        p.drawEllipse(point(h + r, w / 2), r, r);
      } else {
        p.setBrush(blue);
        p.drawPolygon(tri, 3);
        // A clamp also holds the rotation: a ground line under the base.
        if (s.Holds == model::Hold::Clamped) p.drawLine(point(h + 2, -w - 1), point(h + 2, w + 1));
      }
    }

  const std::vector<std::vector<model::NodalForce>> loads = model::NodalLoads(problem);
  if (loadCase < 0 || size_t(loadCase) >= loads.size()) return;
  double largest = 0;
  for (const model::NodalForce& f : loads[size_t(loadCase)]) largest = std::max(largest, std::hypot(f.Fx, f.Fz));
  if (largest == 0) return;
  p.setPen(QPen(red, 1.5));
  p.setBrush(red);
  for (const model::NodalForce& f : loads[size_t(loadCase)]) {
    const double length = std::hypot(f.Fx, f.Fz);
    if (length == 0) continue;
    // Screen Z grows downward.
    const QPointF dir(f.Fx / length, -f.Fz / length), across(-dir.y(), dir.x());
    const QPointF head = NodePixel(view, grid, f.Node);
    const double pixels = std::max(6.0, LongestArrow * length / largest);
    p.drawLine(head - dir * pixels, head - dir * 4.0);
    const QPointF tip[3] = {head, head - dir * 6.0 + across * 3.0, head - dir * 6.0 - across * 3.0};
    p.drawPolygon(tip, 3);
  }
}

void DrawSelection(View& view, const QRect& pixels) {
  QPainter p(&view.Surface);
  p.setPen(QPen(QColor(0, 120, 0), 1, Qt::DashLine));
  p.setBrush(Qt::NoBrush);
  p.drawRect(pixels.normalized());
}

}  // namespace display
