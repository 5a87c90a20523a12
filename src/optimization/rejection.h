// The rejection rule: a shell whose equivalent stress is below RR times the
// largest one of the model is rejected (not alive), so the next script gives
// it the soft section.
#pragma once

#include <string>

#include "model/grid.h"

namespace optimization {

/// Largest Mises over shells 1 .. ShellCount, alive or not (0 without shells).
double FindStressRange(const model::Grid& grid);

/// One rejection pass over the alive shells with the reject ratio given as
/// text (the "Reject Ratio RR" field): sets Ratio = Mises / misesMax, rejects
/// Ratio < RR, and returns the number of shells still alive (for "Num of Shells").
int RejectShells(model::Grid& grid, double misesMax, const std::string& rrText);

/// Makes every support and load shell alive again, so the structure keeps
/// its supports and loads; returns the new alive count.
int KeepSupportsAndLoads(model::Grid& grid);

/// Number of alive shells 1 .. ShellCount.
int CountAlive(const model::Grid& grid);

}  // namespace optimization
