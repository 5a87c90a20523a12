// Stress colours: a 200-pixel strip of the user's "COLOR.BMP" (third row from
// the top, column 0 = zero stress, column 199 = largest stress), and the
// contour that fills every alive shell with its colour.
#pragma once

#include <QImage>
#include <QRgb>
#include <array>
#include <string>

#include "display/view.h"

namespace display {

/// File name of the palette image, in the plate's folder.
inline constexpr const char* PaletteFileName = "COLOR.BMP";

/// The stress colours of a plate's pictures.
struct PaletteTable {
  QImage Bitmap;  ///< the loaded palette image
  /// Entries 1..200 are columns 0..199 of row 2; entry 0 copies entry 1.
  /// All black until LoadPalette succeeds.
  std::array<QRgb, 201> Entries = {};
};

/// A palette file larger than this is refused unread.
inline constexpr long MaxPaletteBytes = 64L << 20;

/// Loads "COLOR.BMP" from `folder`; throws when it is missing, not a regular
/// file, larger than MaxPaletteBytes or not a valid image (the palette then
/// stays as it was).
void LoadPalette(PaletteTable& palette, const std::string& folder);

/// Fills the palette with a built-in blue-cyan-green-yellow-red ramp, for
/// runs without a "COLOR.BMP".
void UseRampPalette(PaletteTable& palette);

/// Fills every alive shell with Entries[round(Mises / misesMax * 200)] and a
/// black outline (none where ShowsOutlines says no); rejected shells are not drawn.
void DrawStressContour(View& view, const model::Grid& grid, const PaletteTable& palette,
                       double misesMax);

/// Palette index of a shell's stress; throws when misesMax is zero.
int ColourIndex(double mises, double misesMax);

}  // namespace display
