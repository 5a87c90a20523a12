/*
 * Two helpers for methods: a test for shells a method must leave alone, and a copy of the analysed
 * design with new alive flags.
 */
#include "optimization/method.h"

namespace optimization {

bool Fixed(const Analysed& results, bool keep, int label) {
  const model::Role role = results.Design.RoleOf(label);
  if (role != model::Role::Design) return true;
  const model::TShell& s = results.Grid.Shells[size_t(label)];
  const std::vector<char>& around = results.Grid.Ends.AroundLoads;
  // An empty table marks no shell as around a load.
  return keep && (s.Support || s.Load || (!around.empty() && around[size_t(label)]));
}

model::Design NextDesign(const Analysed& results, const std::vector<char>& alive) {
  model::Design next = results.Design;
  next.SetAlive(alive);
  return next;
}

}  // namespace optimization
