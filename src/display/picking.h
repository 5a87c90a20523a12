// Finding the shell under a pixel of the drawing surface.
#pragma once

#include "display/view.h"

namespace display {

/// Label of the shell whose screen rectangle (from its top-left corner N3,
/// inclusive, to its bottom-right corner N2, exclusive) holds pixel (x, y),
/// the highest such label; 0 when there is none. Uses the view's last fit.
int PickShell(const View& view, const model::Grid& grid, int x, int y);

}  // namespace display
