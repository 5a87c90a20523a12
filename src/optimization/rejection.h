// The rejection rule: a shell whose equivalent stress is below RR times the
// largest one of the model is rejected (not alive), so the next script gives
// it the soft section.
#pragma once

#include <string>

namespace optimization {

/// Largest Mises over all shells, alive or not; set by FindStressRange.
extern double MisesMax;

/// Sets MisesMax from shells 1 .. ShellCount.
void FindStressRange();

/// One rejection pass over the alive shells with the reject ratio given as
/// text (the "Reject Ratio RR" field): sets Ratio, rejects Ratio < RR, and
/// returns the number of shells still alive (for "Num of Shells").
int RejectShells(const std::string& rrText);

/// Makes every support and load shell alive again, so the structure keeps
/// its supports and loads; returns the new alive count.
int KeepSupportsAndLoads();

/// Number of alive shells 1 .. ShellCount.
int CountAlive();

}  // namespace optimization
