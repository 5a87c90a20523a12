// The drawing surface, the fit of the grid into it, and the plain views:
// cleared surface, shell outlines and node markers.
//
// ToScreen is the one mapping from model coordinates to pixels; drawings and
// picking all use it. Z grows upward on the screen.
#pragma once

#include <QImage>
#include <QPoint>

#include "model/grid.h"

namespace display {

/// Designed size of the drawing surface.
constexpr int DefaultWidth = 663;
constexpr int DefaultHeight = 631;

/// A white surface of the designed size.
QImage BlankSurface();

/// The drawing surface and the fit of the grid into it.
struct View {
  QImage Surface = BlankSurface();  ///< W x H pixels; drawn on by the commands, shown by the window
  double XMax = 0, XMin = 0, ZMax = 0, ZMin = 0;  ///< extent of the nodes; set by FitView
  double CenterX = 0, CenterZ = 0, Scale = 0;     ///< set by FitView
  bool Outlines = true;  ///< shell outlines wanted where the shells are large enough for them
};

/// Narrowest shell, in pixels, that still gets its outline: on smaller shells
/// the black lines would swamp the colours.
constexpr int MinOutlinedShell = 4;

/// True when the drawings outline every shell: outlines are wanted and the
/// grid's shells are at least MinOutlinedShell pixels wide and high at the
/// last fit. Otherwise DrawMesh draws only the plate's border, DrawNodes only
/// the fixed and loaded nodes, and the contour fills without outlines.
bool ShowsOutlines(const View& view, const model::Grid& grid);

/// Fits the grid's nodes into 80 % of the surface in the tighter direction, centred.
void FitView(View& view, const model::Grid& grid);

/// Pixel of model point (x, z), rounded half to even.
QPoint ToScreen(const View& view, double x, double z);

/// White surface with a one-pixel black frame.
void ClearView(View& view);

/// Black outline of every shell, alive or not (see ShowsOutlines).
void DrawMesh(View& view, const model::Grid& grid);

/// A small marker on every node: grey, red when loaded, blue when fixed
/// (see ShowsOutlines).
void DrawNodes(View& view, const model::Grid& grid);

}  // namespace display
