// The model: nodes with their supports and displacements, materials,
// sections, shell elements and load patterns, all looked up by tag. Changes
// to the stiffness bump one of two versions: the structure (nodes,
// supports, elements: the analysis renumbers and analyses the sparsity
// anew) or only the values (an element's section: it re-assembles and
// refactors on the numbering it has).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <Eigen/Dense>

#include "solver/material.h"
#include "solver/section.h"
#include "solver/shell_mitc4.h"

namespace solver {

/// Dof names for messages, 0-based: ux uy uz rx ry rz.
const char* DofName(int dof);

/// Tag -> index, dense for the usual small tags, hashed otherwise.
class TagIndex {
public:
  /// Index of tag, or -1.
  int find(int tag) const;
  void insert(int tag, int index);
  void clear();

private:
  static constexpr int kDenseLimit = 1 << 24;
  std::vector<int> dense_;
  std::unordered_map<int, int> sparse_;
};

struct Node {
  int tag;
  Eigen::Vector3d X;
  std::array<bool, 6> fixed{};
  std::array<double, 6> disp{};
};

struct NodalLoad {
  int node;  ///< node index
  std::array<double, 6> force;
};

struct LoadPattern {
  int tag;
  bool linear;  ///< Linear time series: factor = time; otherwise constant 1
  std::vector<NodalLoad> loads;
};

class Domain {
public:
  /// Forgets the whole model (`wipe`).
  void clear();

  void addNode(int tag, double x, double y, double z);
  void fix(int nodeTag, const std::array<bool, 6>& flags);
  void addElasticIsotropic(int tag, double E, double nu);
  void addPlateFiberMaterial(int tag, int baseTag);
  void addPlateFiberSection(int tag, int materialTag, double thickness);
  void addShell(int tag, const std::array<int, 4>& nodeTags, int sectionTag);
  /// Gives an element (by index) another section; a change of values only.
  void setSection(int element, int sectionTag);
  /// Back to the start of the analysis: time 0, no displacements, every
  /// element's state at rest.
  void revertToStart();
  /// Starts a pattern; loads go to it until endPattern.
  void beginPattern(int tag, bool linear);
  void endPattern();
  void addLoad(int nodeTag, const std::array<double, 6>& force);

  /// Index of a node, or -1.
  int nodeIndex(int tag) const { return nodeIndex_.find(tag); }
  /// Index of an element, or -1.
  int elementIndex(int tag) const { return elementIndex_.find(tag); }
  std::vector<Node>& nodes() { return nodes_; }
  const std::vector<Node>& nodes() const { return nodes_; }
  std::vector<ShellMITC4>& elements() { return elements_; }
  const std::vector<ShellMITC4>& elements() const { return elements_; }
  const std::vector<LoadPattern>& patterns() const { return patterns_; }

  /// Pseudo-time, the load factor of LoadControl.
  double time = 0.0;
  /// Changes whenever nodes, supports or elements change.
  std::uint64_t structureVersion() const { return structureVersion_; }
  /// Changes whenever an element's stiffness changes on the same structure.
  std::uint64_t valuesVersion() const { return valuesVersion_; }

private:
  const ShellKernel& kernel(const std::array<int, 4>& nodes, const PlateFiberSection& section);
  const PlateFiberSection& section(int tag, int element) const;

  std::vector<Node> nodes_;
  TagIndex nodeIndex_;
  std::map<int, std::unique_ptr<ElasticIsotropic>> elastic_;
  std::map<int, std::unique_ptr<PlateFiberMaterial>> plateFibre_;
  std::map<int, std::unique_ptr<PlateFiberSection>> sections_;
  std::vector<ShellMITC4> elements_;
  TagIndex elementIndex_;
  std::vector<LoadPattern> patterns_;
  int openPattern_ = -1;
  std::uint64_t structureVersion_ = 0, valuesVersion_ = 0;

  ShellKernelCache kernels_;
};

}  // namespace solver
