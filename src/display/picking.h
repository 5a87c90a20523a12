// Finding the shell under a pixel of the drawing surface.
#pragma once

#include "display/view.h"

namespace display {

/// Label of the shell whose screen rectangle (from its top-left corner N3,
/// inclusive, to its bottom-right corner N2, exclusive) holds pixel (x, y),
/// the highest such label; 0 when there is none. Uses the view's last fit.
int PickShell(const View& view, const model::Grid& grid, int x, int y);

}  // namespace display

namespace display {

/// Label of the node drawn nearest to pixel (x, y), the plate's edge nodes
/// for a pixel beyond them. Uses the view's last fit.
int NearestNode(const View& view, const model::Grid& grid, int x, int y);

/// The nearest node when pixel (x, y) is within half a shell of it (at
/// least 3 pixels), else 0.
int PickNode(const View& view, const model::Grid& grid, int x, int y);

}  // namespace display
