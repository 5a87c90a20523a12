// The loop's record of a cycle, as history.csv and the progress line carry it.
#pragma once

#include <vector>

namespace run {

/// One optimization cycle as the history shows it.
struct HistoryRow {
  int Cycle = 0;            ///< 0 is the full plate
  double RR = 0;            ///< the method's step of the cycle (eso's reject ratio)
  int Alive = 0;            ///< alive shells after the cycle
  double Fraction = 0;      ///< Alive / ShellCount
  double MaxStress = 0;     ///< largest Mises of the cycle's analysis
  double Compliance = 0;    ///< work of the loads, sum F.u, of the cycle's analysis (weighted over the cases)
  double Seconds = 0;       ///< wall time of the cycle
  int CornerContacts = 0;   ///< grid points where alive shells meet only at a corner
  int Islands = 0;          ///< groups of alive shells joined to no support shell
  int IslandShells = 0;     ///< shells in those groups
  /// Each load case's own compliance, in the problem's order; empty with one case.
  std::vector<double> CaseCompliances;
};

}  // namespace run
