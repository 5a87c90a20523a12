// Finding the shell under a pixel of the drawing surface.
#pragma once

namespace display {

/// Label of the shell whose screen rectangle (from its top-left corner N3,
/// inclusive, to its bottom-right corner N2, exclusive) holds pixel (x, y),
/// the highest such label; 0 when there is none. Uses the last FitView.
int PickShell(int x, int y);

}  // namespace display
