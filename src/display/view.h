// The drawing surface, the fit of the grid into it, and the plain views:
// cleared surface, shell outlines and node markers.
//
// ToScreen is the one mapping from model coordinates to pixels; drawings and
// picking all use it. Z grows upward on the screen.
#pragma once

#include <QImage>
#include <QPoint>

namespace display {

/// Designed size of the drawing surface.
constexpr int DefaultWidth = 663;
constexpr int DefaultHeight = 631;

/// The drawing surface (W x H pixels); drawn on by the commands, shown by the window.
extern QImage Surface;

/// View state, set by FitView.
extern double XMax, XMin, ZMax, ZMin, CenterX, CenterZ, Scale;

/// Fits the nodes into 80 % of the surface in the tighter direction, centred.
void FitView();

/// Pixel of model point (x, z), rounded half to even.
QPoint ToScreen(double x, double z);

/// White surface with a one-pixel black frame.
void ClearView();

/// Black outline of every shell, alive or not.
void DrawMesh();

/// A small marker on every node: grey, red when loaded, blue when fixed.
void DrawNodes();

}  // namespace display
