// The problem file: a problem as JSON, written by hand or by the tool.
//
//   {"version": 1,
//    "mesh": {"nx": 120, "ny": 40, "shell_width": 100, "shell_height": 100},
//    "material": {"E": 24820, "E_soft": 0.01, "nu": 0.3, "thickness": 100},
//    "supports": [{"shells": [1, 2], "fix": "xz"}, {"nodes": [121], "fix": "z"}],
//    "load_cases": [{"name": "traffic", "weight": 1,
//                    "loads": [{"node_rows": [40, 40], "node_cols": [0, 120], "force": [3e5, 0]}]}],
//    "regions": [{"role": "void", "rows": [20, 39], "cols": [0, 29]}, {"mask": "holes.png"}]}
//
// Labels are the grid's (model/grid.h): shell = row*nx + col + 1, node =
// i*(nx+1) + j + 1, rows and columns from 0 at the bottom left. A support or
// load entry selects nodes by any mix of `shells` (their corner nodes, and
// the shells become support or load shells as the window's points do),
// `rows` + `cols` (an inclusive block of shells, the same way), `nodes` and
// `node_rows` + `node_cols` (an inclusive block of nodes). `fix` is "x", "z",
// "xz" or "all" (all six dofs, the window's clamp). `force` is a total spread
// evenly over the selected nodes, `force_per_node` is put on each; vectors
// are [fx, fz]. A region is a `role` ("void" or "solid") over shells, or a
// `mask`: a PNG or BMP of nx x ny pixels, its top row the top row of shells,
// black void, red solid, anything else (or transparent) designable; a
// relative path is taken from the problem file's folder.
//
// What a file leaves out is the window form's default: the fields' mesh
// size, 100 x 100 shells, the sections of sections.h, and the fields'
// support and load points (with the file's mesh size).
#pragma once

#include <string>

#include "model/problem.h"

namespace model {

/// Problem files larger than this are refused unread; masks too.
inline constexpr long long MaxProblemFileBytes = 16ll << 20;

/// Reads and checks a problem file. Every refusal is an esoplate::Error
/// naming the file, the place in it (`load_cases[1].loads[0].nodes[2]`)
/// and what is wrong.
Problem ReadProblemFile(const std::string& path);

/// Reads a problem from `text`; `name` is the file named in messages and
/// `folder` where relative mask paths are taken from (empty: the working
/// folder).
Problem ParseProblem(const std::string& text, const std::string& name, const std::string& folder);

/// The problem as a file that ParseProblem reads back to an equal problem.
/// Throws esoplate::Error for a problem the format cannot hold (a support
/// without nodes, a case without forces or with a name the file refuses,
/// a support or load shell none of whose entries covers its corners).
std::string ProblemJson(const Problem& problem);

/// Writes ProblemJson(problem) to `path` in one step.
void SaveProblemFile(const Problem& problem, const std::string& path);

}  // namespace model
