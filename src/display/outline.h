// The boundary of a design's alive region as closed polylines, for CAD: the
// exact stepped outline along the shells' sides, and a smoothed one; both
// written as DXF (R12 POLYLINEs, which every CAD program reads) and SVG, in
// model units with Z up (DXF Y = model Z).
//
// Loops keep the alive region on their left: outer boundaries run
// counter-clockwise (positive area), holes clockwise (negative area), so the
// signed areas of all loops add up to the enclosed area.
//
// Two shells are joined only through a shared side. Where two alive shells
// meet at nothing but a corner, the stepped outline passes that corner twice,
// once for each shell's loop. A CAD outline cannot carry such a contact, nor
// a group of shells joined to no support (an island); the run counts both
// (optimization/connectivity.h) and reports them.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "model/grid.h"

namespace display {

struct OutlinePoint {
  double X = 0;  ///< model X
  double Z = 0;  ///< model Z
};

/// A closed polyline: the last point joins the first.
using OutlineLoop = std::vector<OutlinePoint>;

struct Outline {
  std::vector<OutlineLoop> Loops;  ///< outer boundaries counter-clockwise, holes clockwise
  /// SmoothOutline only: parts of the design (shells joined through their
  /// sides) that its contour joins to another part, as across a gap one
  /// shell wide or at a corner-only contact; 0 when it keeps every part
  /// apart, as the stepped outline always does.
  int JoinedParts = 0;
};

/// Signed area of one loop (positive counter-clockwise).
double LoopArea(const OutlineLoop& loop);

/// Signed area of all loops: the area the outline encloses.
double EnclosedArea(const Outline& outline);

/// The exact outline along the sides of the alive shells (`alive` by label,
/// slot 0 unused), without points in the middle of straight runs. Its
/// enclosed area is the alive count times the shell area.
Outline SteppedOutline(const model::Grid& grid, std::span<const char> alive);

/// A smoothed outline: the contour at 0.5 of the nodal alive fraction (each
/// node's share of alive shells among the shells around it), ending at the
/// plate's edges, smoothed without shrinking, then moved along its normals
/// until its area is the alive area again (as far as half a shell allows). Points on the plate's edges stay on them. Features the contour
/// level does not resolve vanish: a lone shell, a chain of shells meeting
/// only at corners, a hole of one shell. Parts one shell apart are joined
/// across the gap (counted in JoinedParts).
Outline SmoothOutline(const model::Grid& grid, std::span<const char> alive);

/// The outline as an R12 DXF drawing: one closed POLYLINE per loop, outer
/// boundaries on layer OUTLINE, holes on layer HOLES.
std::string OutlineDxf(const Outline& outline);

/// The outline as an SVG document on the plate's frame (`width` x `height`
/// model units), filled even-odd so holes show as holes.
std::string OutlineSvg(const Outline& outline, double width, double height, const std::string& title);

}  // namespace display
