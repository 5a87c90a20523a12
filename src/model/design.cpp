/*
 * Keeps a design's densities, alive flags and alive count in step with each other. Construction
 * fills the arrays and puts void shells at 0; after that each change goes through Set, which
 * SetAlive calls once per shell, so role protection, clamping and counting happen in one place.
 */
#include "model/design.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"

namespace model {

void Design::Reset(int shells) {
  density_.assign(size_t(shells) + 1, 1.0);
  density_[0] = 0;
  role_.assign(size_t(shells) + 1, Role::Design);
  alive_.assign(size_t(shells) + 1, 1);
  alive_[0] = 0;
  aliveCount_ = shells;
}

Design::Design(int shells) { Reset(shells); }

Design::Design(const Problem& problem) {
  Reset(problem.ShellCount());
  if (problem.Roles.empty()) return;
  for (int e = 1; e <= ShellCount(); ++e) {
    role_[size_t(e)] = problem.Roles[size_t(e)];
    if (role_[size_t(e)] == Role::Void) {
      density_[size_t(e)] = 0;
      alive_[size_t(e)] = 0;
      --aliveCount_;
    }
  }
}

void Design::Set(int label, double density) {
  if (label < 1 || label > ShellCount())
    throw esoplate::Error("Shell " + std::to_string(label) + " is outside 1 .. " + std::to_string(ShellCount()));
  if (role_[size_t(label)] != Role::Design) return;
  // NaN becomes 0 first, because std::clamp would hand it back unchanged: every comparison with
  // NaN is false.
  const double d = std::isnan(density) ? 0.0 : std::clamp(density, 0.0, 1.0);
  const bool was = alive_[size_t(label)] != 0, now = d >= 0.5;
  density_[size_t(label)] = d;
  alive_[size_t(label)] = now;
  // Going from alive to soft adds -1, and repeating a state adds 0, so repeated calls cannot skew
  // the count.
  aliveCount_ += int(now) - int(was);
}

void Design::SetAlive(std::span<const char> alive) {
  if (alive.size() != density_.size())
    throw esoplate::Error("A design of " + std::to_string(int(alive.size()) - 1) + " shells for a plate of " +
                          std::to_string(ShellCount()));
  for (int e = 1; e <= ShellCount(); ++e) Set(e, alive[size_t(e)] ? 1.0 : 0.0);
}

bool Design::Graded() const {
  for (size_t e = 1; e < density_.size(); ++e)
    if (density_[e] > 0 && density_[e] < 1) return true;
  return false;
}

}  // namespace model
