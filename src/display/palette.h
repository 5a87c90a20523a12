// Stress colours: a 200-pixel strip of the user's "COLOR.BMP" (third row from
// the top, column 0 = zero stress, column 199 = largest stress), and the
// contour that fills every alive shell with its colour.
#pragma once

#include <QImage>
#include <QRgb>
#include <array>

namespace display {

/// File name of the palette image, in the working folder.
inline constexpr const char* PaletteFileName = "COLOR.BMP";

/// The loaded palette image; kept for the rest of the run.
extern QImage PaletteBitmap;

/// Entries 1..200 are columns 0..199 of row 2; entry 0 copies entry 1.
/// All black until LoadPalette succeeds.
extern std::array<QRgb, 201> Palette;

/// Loads "COLOR.BMP" from the working folder into Palette; throws when it is
/// missing or not a valid image (the palette then stays as it was).
void LoadPalette();

/// Fills Palette with a built-in blue-cyan-green-yellow-red ramp, for runs
/// without a "COLOR.BMP".
void UseRampPalette();

/// Fills every alive shell with Palette[round(Mises / MisesMax * 200)] and a
/// black outline; rejected shells are not drawn.
void DrawStressContour();

/// Palette index of a shell's stress; throws when MisesMax is zero.
int ColourIndex(double mises, double misesMax);

}  // namespace display
