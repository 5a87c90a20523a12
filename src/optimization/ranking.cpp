/*
 * Sorts shell labels by value, marks where runs of nearly equal values start, and takes a number
 * of labels from the front. The Take functions find the group a count falls in by binary search
 * over those starts, so Groups must stay ascending and end with the label count.
 */
#include "optimization/ranking.h"

#include <algorithm>
#include <cmath>

namespace optimization {

Ranking RankHighestFirst(std::span<const double> value, std::vector<int> labels, double tolerance) {
  std::sort(labels.begin(), labels.end(), [&](int a, int b) {
    return value[size_t(a)] != value[size_t(b)] ? value[size_t(a)] > value[size_t(b)] : a < b;
  });
  Ranking r;
  for (size_t i = 0; i < labels.size(); ++i) {
    // Each value is compared with its neighbour, not with the group's first, so groups can chain:
    // at tolerance 0.1, 1.0, 0.92 and 0.85 form one group.
    const bool joins = i > 0 && [&] {
      const double hi = value[size_t(labels[i - 1])], lo = value[size_t(labels[i])];
      return hi - lo <= tolerance * std::max(std::abs(hi), std::abs(lo));
    }();
    if (!joins) r.Groups.push_back(int(i));
  }
  r.Groups.push_back(int(labels.size()));
  // Within a group the label decides, so a group's order owes nothing to the
  // digits that made its values differ.
  for (size_t g = 0; g + 1 < r.Groups.size(); ++g)
    std::sort(labels.begin() + r.Groups[g], labels.begin() + r.Groups[g + 1]);
  r.Labels = std::move(labels);
  return r;
}

Ranking RankLowestFirst(std::span<const double> value, std::vector<int> labels, double tolerance) {
  // Negating keeps magnitudes and differences, so the tolerance groups values as before.
  std::vector<double> negated(value.size());
  std::transform(value.begin(), value.end(), negated.begin(), [](double v) { return -v; });
  return RankHighestFirst(negated, std::move(labels), tolerance);
}

std::vector<int> TakeFirst(const Ranking& ranking, int count, bool exact) {
  const int n = int(ranking.Labels.size());
  if (count >= n) return ranking.Labels;
  if (count <= 0) return {};
  int take = count;
  // The group holding position count - 1 and count is cut by the count.
  const auto it = std::upper_bound(ranking.Groups.begin(), ranking.Groups.end(), count - 1);
  const int begin = *(it - 1), end = *it;
  // With groups starting at 0 and 3 of 5 labels, a count of 4 takes all 5, while a count of 1
  // takes none.
  if (!exact && end > count) take = (end - count <= count - begin) ? end : begin;
  return std::vector<int>(ranking.Labels.begin(), ranking.Labels.begin() + take);
}

std::vector<int> TakeFirstWhole(const Ranking& ranking, int count) {
  const int n = int(ranking.Labels.size());
  if (count >= n || count <= 0) return TakeFirst(ranking, count, true);
  const auto it = std::upper_bound(ranking.Groups.begin(), ranking.Groups.end(), count - 1);
  const int begin = *(it - 1), end = *it;
  if (end == count) return TakeFirst(ranking, count, true);
  std::vector<int> out(ranking.Labels.begin(), ranking.Labels.begin() + begin);
  int left = count - begin;
  for (size_t g = size_t(it - ranking.Groups.begin()); g + 1 < ranking.Groups.size() && left > 0; ++g) {
    const int size = ranking.Groups[g + 1] - ranking.Groups[g];
    // A group too large is skipped, not split; a smaller one further down may still fit.
    if (size > left) continue;
    out.insert(out.end(), ranking.Labels.begin() + ranking.Groups[g], ranking.Labels.begin() + ranking.Groups[g + 1]);
    left -= size;
  }
  // What is left is less than the cut group's size, so this stays inside that group.
  out.insert(out.end(), ranking.Labels.begin() + begin, ranking.Labels.begin() + begin + left);
  return out;
}

}  // namespace optimization
