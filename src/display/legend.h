// What makes a published picture readable on its own: round tick values for
// axes and colour scales, and the cycle picture with its colour scale and a
// caption in a margin beside the drawing surface.
//
// The drawing surface itself (display::View, 663 x 631) is never touched:
// the published picture is a larger one with the surface copied in pixel
// for pixel at its top-left corner.
#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "display/palette.h"

namespace display {

/// An axis: its ends and the tick values on it, ends included.
struct Axis {
  double Lo = 0, Hi = 1;      ///< the ends: ticks themselves
  std::vector<double> Ticks;  ///< ascending
  double Step = 1;            ///< distance of the ticks (linear axes)
  bool Log = false;           ///< logarithmic: ticks at 1, 2, 5 x 10^k or decades
};

/// A linear axis covering lo .. hi whose ticks are 1, 2 or 5 x 10^k apart,
/// at most `maxTicks` of them (at least 2), the ends rounded outward to ticks.
/// A step below `minStep` is not used (1 for counts such as cycles).
Axis LinearAxis(double lo, double hi, int maxTicks = 6, double minStep = 0);

/// A logarithmic axis covering lo .. hi (both above 0) from the decade at or
/// below lo to the decade at or above hi; ticks at every decade, and at 2
/// and 5 in between when it spans at most two decades.
Axis LogAxis(double lo, double hi);

/// Three to five round values 0, s, 2s ... up to `max` with s 1, 2 or 5 x 10^k:
/// the labels of a colour scale from 0 to `max`. Just 0 when max <= 0.
std::vector<double> ScaleValues(double max);

/// A tick value as text, with as many decimals as `step` needs and an
/// exponent for very large or small values.
std::string TickLabel(double value, double step);

/// The surface with a margin on its right holding the stress colour scale
/// (the palette from 0 at the bottom to `misesMax` at the top, with round
/// values) and the caption lines below it. Needs a QGuiApplication (fonts).
QImage AnnotatedPicture(const QImage& surface, const PaletteTable& palette, double misesMax,
                        const std::vector<std::string>& caption);

/// Width of the margin AnnotatedPicture adds.
inline constexpr int LegendWidth = 200;

}  // namespace display
