// The problem drawn over the plate's mesh: solid shells dark grey, void
// shells light and hatched, supports as symbols at their nodes (a filled
// triangle where both directions are held, a roller where one is) and the
// forces of one load case as arrows scaled to its largest.
#pragma once

#include <QRect>

#include "display/view.h"
#include "model/problem.h"

namespace display {

/// Colours of the roles' tints.
inline constexpr QRgb SolidTint = 0xff505050;
inline constexpr QRgb VoidTint = 0xffe4e4e4;

/// Length in pixels of the arrow of the largest force.
constexpr int LongestArrow = 40;

/// Tints the solid and void shells of the problem on the view's last fit
/// of `grid` (the problem's own grid, model::BuildGrid).
void DrawRoles(View& view, const model::Grid& grid, const model::Problem& problem);

/// Tints the shells as the role says (designable: white), over what is drawn.
void DrawRole(View& view, const model::Grid& grid, const std::vector<int>& shells, model::Role role);

/// Support symbols at every held node and the summed forces of load case
/// `loadCase` (none when it is out of range) as arrows ending at their nodes.
void DrawSupportsAndLoads(View& view, const model::Grid& grid, const model::Problem& problem, int loadCase);

/// A dashed frame around the pixels of a selection.
void DrawSelection(View& view, const QRect& pixels);

}  // namespace display
