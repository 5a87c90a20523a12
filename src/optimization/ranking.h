// Choosing shells by a value, the same way for shells that are alike. A
// symmetric plate gives mirror shells values that differ only in the last
// digits of the arithmetic; ranking them apart by those digits would keep
// one of a pair and drop the other. So values within a relative tolerance
// of their neighbour in the ranking form a group that is taken or left whole.
#pragma once

#include <span>
#include <vector>

namespace optimization {

struct Ranking {
  std::vector<int> Labels;  ///< highest value first; within a group by ascending label
  /// Index in Labels where each group starts, then Labels.size().
  std::vector<int> Groups;
};

/// Ranks `labels` by `value[label]`, highest first. Two neighbours in that
/// order are in one group when they differ by at most `tolerance` times the
/// larger magnitude (0: only equal values).
Ranking RankHighestFirst(std::span<const double> value, std::vector<int> labels, double tolerance);

/// The same, lowest value first: the least useful shells of a design.
Ranking RankLowestFirst(std::span<const double> value, std::vector<int> labels, double tolerance);

/// The first `count` labels of the ranking (all when there are fewer). A
/// group that the count cuts is taken whole or left out whole, whichever
/// lands closer to `count` (whole at a tie), unless `exact`: then its lowest
/// labels fill up to `count`.
std::vector<int> TakeFirst(const Ranking& ranking, int count, bool exact);

/// The first `count` labels exactly, groups whole where it can be: when
/// the count cuts a group, the rest comes from the next groups that fit
/// whole (a mirror pair cut by the count gives way to a shell on the mirror
/// line), and only what they cannot make up from the cut group's lowest labels.
std::vector<int> TakeFirstWhole(const Ranking& ranking, int count);

}  // namespace optimization
