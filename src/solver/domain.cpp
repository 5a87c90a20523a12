/*
 * Builds the model step by step from modelling calls and refuses bad input with a ModelError
 * before the item is stored. Callers name things by tag. Nodes and elements are kept in vectors,
 * and a TagIndex turns a tag into a position, while materials and sections sit in maps keyed by
 * tag. Definitions must come in order of use: elastic material, plate fibre material, section,
 * then shells on existing nodes. Loads need an open pattern. Two counters tell a reader whether
 * the structure or only element values changed.
 */
#include "solver/domain.h"


#include "solver/error.h"

namespace solver {

const char* DofName(int dof) {
  static const char* names[6] = {"ux", "uy", "uz", "rx", "ry", "rz"};
  return dof >= 0 && dof < 6 ? names[dof] : "?";
}

int TagIndex::find(int tag) const {
  if (tag >= 0 && tag < kDenseLimit) {
    // Tags skipped between inserted ones hold -1, so a gap reads the same as a tag past the end.
    return size_t(tag) < dense_.size() ? dense_[size_t(tag)] : -1;
  }
  auto it = sparse_.find(tag);
  return it == sparse_.end() ? -1 : it->second;
}

void TagIndex::insert(int tag, int index) {
  if (tag >= 0 && tag < kDenseLimit) {
    // Growing at least twofold keeps rising tags cheap: with 4 slots, tag 9 gives max(10, 8) = 10
    // slots, and then tag 10 gives max(11, 20) = 20. New slots start at -1, meaning absent.
    if (size_t(tag) >= dense_.size()) dense_.resize(std::max(size_t(tag) + 1, dense_.size() * 2), -1);
    dense_[size_t(tag)] = index;
  } else {
    sparse_[tag] = index;
  }
}

void TagIndex::clear() {
  dense_.clear();
  sparse_.clear();
}

void Domain::clear() {
  nodes_.clear();
  nodeIndex_.clear();
  elements_.clear();
  elementIndex_.clear();
  kernels_.clear();
  sections_.clear();
  plateFibre_.clear();
  elastic_.clear();
  patterns_.clear();
  openPattern_ = -1;
  time = 0.0;
  // Counted up, not reset, so a version number remembered from before the wipe cannot match the
  // emptied model.
  ++structureVersion_;
}

void Domain::revertToStart() {
  time = 0.0;
  for (Node& n : nodes_) n.disp = {};
  for (ShellMITC4& e : elements_) e.revertToStart();
}

void Domain::addNode(int tag, double x, double y, double z) {
  if (nodeIndex_.find(tag) >= 0)
    throw ModelError("node " + std::to_string(tag) + " already exists");
  // The index is the size before the push, so it must be recorded first. Nodes are only removed
  // all together, so it stays valid until clear().
  nodeIndex_.insert(tag, int(nodes_.size()));
  nodes_.push_back(Node{tag, Eigen::Vector3d(x, y, z), {}, {}});
  ++structureVersion_;
}

void Domain::fix(int nodeTag, const std::array<bool, 6>& flags) {
  int n = nodeIndex_.find(nodeTag);
  if (n < 0) throw ModelError("node " + std::to_string(nodeTag) + " does not exist");
  Node& node = nodes_[size_t(n)];
  // All six flags are checked before any is written, so a refused call leaves the node's supports
  // as they were.
  for (int d = 0; d < 6; ++d) {
    if (flags[size_t(d)] && node.fixed[size_t(d)])
      throw ModelError("node " + std::to_string(nodeTag) + " dof " + std::to_string(d + 1) + " (" +
                       DofName(d) + ") is already fixed");
  }
  // Supports accumulate over calls; a false flag leaves a fixed dof fixed.
  for (int d = 0; d < 6; ++d) node.fixed[size_t(d)] = node.fixed[size_t(d)] || flags[size_t(d)];
  ++structureVersion_;
}

void Domain::addElasticIsotropic(int tag, double E, double nu) {
  // Both kinds of material share one set of tags, so each add checks both maps.
  if (elastic_.count(tag) || plateFibre_.count(tag))
    throw ModelError("nDMaterial " + std::to_string(tag) + " already exists");
  // Written as a negated comparison so that NaN is refused too.
  if (!(E > 0.0)) throw ModelError("E must be positive");
  if (!(nu > -1.0 && nu < 0.5)) throw ModelError("nu must lie between -1 and 0.5");
  elastic_[tag] = std::make_unique<ElasticIsotropic>(tag, E, nu);
}

void Domain::addPlateFiberMaterial(int tag, int baseTag) {
  if (elastic_.count(tag) || plateFibre_.count(tag))
    throw ModelError("nDMaterial " + std::to_string(tag) + " already exists");
  auto it = elastic_.find(baseTag);
  if (it == elastic_.end()) {
    if (plateFibre_.count(baseTag))
      throw ModelError("nDMaterial " + std::to_string(baseTag) +
                       " is a PlateFiber material; PlateFiber needs an ElasticIsotropic material");
    throw ModelError("nDMaterial " + std::to_string(baseTag) + " does not exist");
  }
  plateFibre_[tag] = std::make_unique<PlateFiberMaterial>(tag, *it->second);
}

void Domain::addPlateFiberSection(int tag, int materialTag, double thickness) {
  if (sections_.count(tag)) throw ModelError("section " + std::to_string(tag) + " already exists");
  auto it = plateFibre_.find(materialTag);
  if (it == plateFibre_.end()) {
    if (elastic_.count(materialTag))
      throw ModelError("nDMaterial " + std::to_string(materialTag) +
                       " is not a PlateFiber material; section PlateFiber needs one");
    throw ModelError("nDMaterial " + std::to_string(materialTag) + " does not exist");
  }
  if (!(thickness > 0.0)) throw ModelError("the thickness must be positive");
  sections_[tag] = std::make_unique<PlateFiberSection>(tag, *it->second, thickness);
}

const ShellKernel& Domain::kernel(const std::array<int, 4>& nodes,
                                  const PlateFiberSection& section) {
  std::array<Eigen::Vector3d, 4> X;
  // The entries are positions in nodes_, not tags; the caller must have resolved them.
  for (int a = 0; a < 4; ++a) X[size_t(a)] = nodes_[size_t(nodes[size_t(a)])].X;
  return kernels_.get(X, section);
}

void Domain::addShell(int tag, const std::array<int, 4>& nodeTags, int sectionTag) {
  auto who = [tag] { return " (element " + std::to_string(tag) + ")"; };
  if (elementIndex_.find(tag) >= 0)
    throw ModelError("element " + std::to_string(tag) + " already exists");
  std::array<int, 4> idx;
  for (int a = 0; a < 4; ++a) {
    idx[size_t(a)] = nodeIndex_.find(nodeTags[size_t(a)]);
    if (idx[size_t(a)] < 0)
      throw ModelError("node " + std::to_string(nodeTags[size_t(a)]) + " does not exist" + who());
    // Comparing with the earlier corners only covers each pair once.
    for (int b = 0; b < a; ++b)
      if (idx[size_t(b)] == idx[size_t(a)])
        throw ModelError("node " + std::to_string(nodeTags[size_t(a)]) + " appears twice" + who());
  }
  // The shape test works on the kernel, so this comes before it; the element is stored only once
  // the test passes.
  const ShellKernel& k = kernel(idx, section(sectionTag, tag));
  if (!ProperShape(k))
    throw ModelError("element " + std::to_string(tag) + " is degenerate or not convex (check its node order)");
  elementIndex_.insert(tag, int(elements_.size()));
  elements_.emplace_back(tag, idx, k);
  ++structureVersion_;
}

const PlateFiberSection& Domain::section(int tag, int element) const {
  auto it = sections_.find(tag);
  if (it == sections_.end())
    throw ModelError("section " + std::to_string(tag) + " does not exist (element " + std::to_string(element) + ")");
  return *it->second;
}

void Domain::setSection(int element, int sectionTag) {
  // Here element is a position, not a tag, and at() throws std::out_of_range for a bad one.
  ShellMITC4& e = elements_.at(size_t(element));
  const PlateFiberSection& s = section(sectionTag, e.tag());
  // Sections are compared by address. Giving an element the section it already has leaves the
  // version alone and so causes no new factorization.
  if (&e.kernel().section == &s) return;
  e.setKernel(kernel(e.nodes(), s));
  ++valuesVersion_;
}

void Domain::beginPattern(int tag, bool linear) {
  for (const auto& p : patterns_)
    if (p.tag == tag) throw ModelError("pattern " + std::to_string(tag) + " already exists");
  patterns_.push_back(LoadPattern{tag, linear, {}});
  // An index stays right when patterns_ grows and moves its contents, which a pointer would not.
  openPattern_ = int(patterns_.size()) - 1;
}

void Domain::endPattern() { openPattern_ = -1; }

void Domain::addLoad(int nodeTag, const std::array<double, 6>& force) {
  if (openPattern_ < 0) throw ModelError("load outside a pattern; put it inside pattern Plain ... { }");
  int n = nodeIndex_.find(nodeTag);
  if (n < 0) throw ModelError("node " + std::to_string(nodeTag) + " does not exist");
  // Loads are appended, so repeated loads on a node stay separate entries. They do not touch the
  // stiffness, so neither version changes.
  patterns_[size_t(openPattern_)].loads.push_back(NodalLoad{n, force});
}

}  // namespace solver
