// A design of the plate: every shell's relative density, 1 for the stiff
// section and 0 for the soft one (a method that works with densities may
// give any value between). A shell is alive when its density is at least
// one half. The analysis program's script gives alive shells the stiff
// section; the analysis in this process gives a density between 0 and 1 a
// section between the two (sections.h: DensityLevels).
//
// The design knows the shells' roles: solid shells stay at 1 and void shells
// at 0 whatever a method asks, which is enforced here, in the one setter.
#pragma once

#include <span>
#include <vector>

#include "model/problem.h"

namespace model {

class Design {
public:
  /// No shells: a method's "no next design".
  Design() = default;
  /// Every designable and solid shell alive, void shells soft.
  explicit Design(const Problem& problem);
  /// `shells` designable shells, all alive.
  explicit Design(int shells);

  bool Empty() const { return density_.size() <= 1; }
  int ShellCount() const { return int(density_.size()) - 1; }
  double Density(int label) const { return density_[size_t(label)]; }
  bool Alive(int label) const { return density_[size_t(label)] >= 0.5; }
  Role RoleOf(int label) const { return role_[size_t(label)]; }
  /// The alive view by label (slot 0 unused), as the methods and the
  /// connectivity check take it.
  const std::vector<char>& AliveView() const { return alive_; }
  int AliveCount() const { return aliveCount_; }
  /// Whether some shell has a density between 0 and 1 (a density method's
  /// design, which carries loads through material of any density).
  bool Graded() const;

  /// Sets a designable shell's density (clamped to 0 .. 1); solid and void
  /// shells keep theirs.
  void Set(int label, double density);
  /// Every designable shell alive (1) or soft (0) as `alive` says (by
  /// label, slot 0 unused).
  void SetAlive(std::span<const char> alive);

  friend bool operator==(const Design& a, const Design& b) { return a.density_ == b.density_; }

private:
  void Reset(int shells);
  std::vector<double> density_ = std::vector<double>(1, 0.0);
  std::vector<Role> role_ = std::vector<Role>(1, Role::Design);
  std::vector<char> alive_ = std::vector<char>(1, 0);
  int aliveCount_ = 0;
};

}  // namespace model
