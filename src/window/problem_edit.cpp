/*
 * Turns picks on the mesh into edits of a problem and keeps the history to undo them. Nodes and
 * shells are numbered from 1, row by row, and the helpers convert between these numbers and grid
 * cells. Each edit checks its input, changes a copy of the problem and hands it to Apply, which
 * stores the old state for Undo; an exception on the way leaves the current problem as it was.
 * Other functions tell whether a problem can be expressed as the plate's plain fields, and word
 * what stands in the way.
 */
#include "window/problem_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "base/error.h"

namespace window {

namespace {

// Row and column count from 0, while node and shell numbers count from 1.
struct Cell {
  int Row, Col;
};

// A row has Nx + 1 nodes but Nx shells, so the two divisors must not be mixed. With Nx = 4, node 7
// is at row 1, column 1, and shell 7 at row 1, column 2.
Cell NodeCell(const model::Problem& p, int node) { return {(node - 1) / (p.Nx + 1), (node - 1) % (p.Nx + 1)}; }
Cell ShellCell(const model::Problem& p, int shell) { return {(shell - 1) / p.Nx, (shell - 1) % p.Nx}; }

// The four nodes of a shell, two from its own node row and two from the next. With Nx = 4, shell 7
// has n1 = 1 * 5 + 2 + 1 = 8 and n3 = 13, so its corners are 8, 9, 13 and 14.
std::array<int, 4> Corners(const model::Problem& p, int shell) {
  const Cell c = ShellCell(p, shell);
  const int n1 = c.Row * (p.Nx + 1) + c.Col + 1, n3 = n1 + p.Nx + 1;
  return {n1, n1 + 1, n3, n3 + 1};
}

// Run before any node is turned into a cell or stored, as the arithmetic above does not check its
// range.
void CheckNodes(const model::Problem& p, const std::vector<int>& nodes) {
  if (nodes.empty()) throw esoplate::Error("No node is selected");
  for (int n : nodes)
    if (n < 1 || n > p.NodeCount())
      throw esoplate::Error("Node " + std::to_string(n) + " is outside 1 .. " + std::to_string(p.NodeCount()));
}

// A support shell names the support its corners are in; once they are not
// all in one support it no longer is one.
void DropUncoveredSupportShells(model::Problem& p) {
  std::erase_if(p.SupportShells, [&](int e) {
    for (const model::Support& s : p.Supports) {
      const std::set<int> held(s.Nodes.begin(), s.Nodes.end());
      const auto corners = Corners(p, e);
      // All four corners must lie in this one support. Two corners in one support and two in
      // another do not keep the shell.
      if (std::all_of(corners.begin(), corners.end(), [&](int n) { return held.count(n) > 0; })) return false;
    }
    return true;
  });
}

// One touched corner is enough to drop a load shell, where a support shell is judged by all four.
void DropTouchedLoadShells(model::Problem& p, const std::set<int>& nodes) {
  std::erase_if(p.LoadShells, [&](int e) {
    for (int n : Corners(p, e))
      if (nodes.count(n)) return true;
    return false;
  });
}

}  // namespace

// The nodes a and b may be any two opposite corners of the rectangle, in either order. With Nx =
// 4, nodes 7 and 3 span rows 0 to 1 and columns 1 to 2, giving 2, 3, 7, 8.
std::vector<int> NodeBlock(const model::Problem& p, int a, int b) {
  CheckNodes(p, {a, b});
  const Cell ca = NodeCell(p, a), cb = NodeCell(p, b);
  std::vector<int> nodes;
  for (int i = std::min(ca.Row, cb.Row); i <= std::max(ca.Row, cb.Row); ++i)
    for (int j = std::min(ca.Col, cb.Col); j <= std::max(ca.Col, cb.Col); ++j) nodes.push_back(i * (p.Nx + 1) + j + 1);
  return nodes;
}

// Like NodeBlock, on rows of Nx: with Nx = 4, shells 2 and 7 give 2, 3, 6, 7.
std::vector<int> ShellBlock(const model::Problem& p, int a, int b) {
  for (int e : {a, b})
    if (e < 1 || e > p.ShellCount())
      throw esoplate::Error("Shell " + std::to_string(e) + " is outside 1 .. " + std::to_string(p.ShellCount()));
  const Cell ca = ShellCell(p, a), cb = ShellCell(p, b);
  std::vector<int> shells;
  for (int i = std::min(ca.Row, cb.Row); i <= std::max(ca.Row, cb.Row); ++i)
    for (int j = std::min(ca.Col, cb.Col); j <= std::max(ca.Col, cb.Col); ++j) shells.push_back(i * p.Nx + j + 1);
  return shells;
}

std::vector<int> BrushShells(const model::Problem& p, int shell, int size) {
  if (size < 1 || size > MaxBrush)
    throw esoplate::Error("The brush is 1 .. " + std::to_string(MaxBrush) + " shells across");
  // A pointer off the mesh paints nothing and is no error, unlike a brush size out of range.
  if (shell < 1 || shell > p.ShellCount()) return {};
  const Cell c = ShellCell(p, shell);
  // An even brush has no middle shell and reaches one further towards higher rows and columns:
  // size 4 gives 1 before and 2 after, size 3 gives 1 and 1.
  const int before = (size - 1) / 2, after = size / 2;
  std::vector<int> shells;
  // The square is cut at the mesh's edges. With Nx = 4 and at least two rows, size 3 on shell 1
  // gives 1, 2, 5, 6.
  for (int i = std::max(0, c.Row - before); i <= std::min(p.Ny - 1, c.Row + after); ++i)
    for (int j = std::max(0, c.Col - before); j <= std::min(p.Nx - 1, c.Col + after); ++j)
      shells.push_back(i * p.Nx + j + 1);
  return shells;
}

// Each entry gets an equal share of the total: fz = -100000 over 4 nodes is -25000 each. A node
// listed twice gets two shares, and an empty list gives no forces.
std::vector<model::NodalForce> SpreadForce(const std::vector<int>& nodes, double fx, double fz) {
  std::vector<model::NodalForce> forces;
  const double n = double(nodes.size());
  for (int node : nodes) forces.push_back({node, fx / n, fz / n});
  return forces;
}

// Finds the fields that rebuild exactly this problem, or nullopt. The early tests only rule out
// what cannot fit; the comparison at the end decides.
std::optional<commands::Fields> FieldsOf(const model::Problem& p) {
  if (!p.IsFieldsForm() || p.SupportShells.size() > 4 || p.LoadShells.size() > 4 || p.Nx < 1 || p.Ny < 1 ||
      p.Nx > model::MaxMeshSize || p.Ny > model::MaxMeshSize)
    return std::nullopt;
  // An empty role table means every shell is Design, so the loop is skipped for it.
  for (int e = 1; e <= p.ShellCount() && !p.Roles.empty(); ++e)
    if (p.RoleOf(e) != model::Role::Design) return std::nullopt;
  commands::Fields f;
  f.Nx = std::to_string(p.Nx);
  f.Ny = std::to_string(p.Ny);
  for (size_t i = 0; i < 4; ++i) {
    // Unused slots of the four are written as "0".
    f.Supports[i] = i < p.SupportShells.size() ? std::to_string(p.SupportShells[i]) : "0";
    f.Loads[i] = i < p.LoadShells.size() ? std::to_string(p.LoadShells[i]) : "0";
  }
  model::Problem plain = p;
  plain.Roles.clear();
  // The direction is not read from the forces. Each of the three is tried, and the first whose
  // rebuilt problem equals this one is taken.
  for (int d = 0; d < 3; ++d) {
    f.Direction = d;
    if (commands::ProblemOf(f) == plain) return f;
  }
  return std::nullopt;
}

namespace {

std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Roles is indexed by shell number, so entry 0 belongs to no shell and is left out of the count.
size_t RoleCount(const model::Problem& p, model::Role role) {
  if (p.Roles.empty()) return 0;
  return size_t(std::count(p.Roles.begin() + 1, p.Roles.end(), role));
}

}  // namespace

std::vector<std::string> FieldsCannotSay(const model::Problem& p) {
  std::vector<std::string> what;
  if (std::any_of(p.Supports.begin(), p.Supports.end(),
                  [](const model::Support& s) { return s.Holds != model::Hold::Clamped; }))
    what.push_back("supports that do not clamp");
  // The weight is looked at only when there is exactly one case, which also makes Cases[0] valid.
  if (p.Cases.size() != 1)
    what.push_back(Count(p.Cases.size(), "load case", "load cases"));
  else if (p.Cases[0].Weight != 1) {
    // With %g a weight of 0.5 reads "0.5"; std::to_string would give "0.500000".
    char weight[32];
    std::snprintf(weight, sizeof weight, "%g", p.Cases[0].Weight);
    what.push_back(std::string("a load case weighted ") + weight);
  }
  if (p.Width != 100 || p.Height != 100) what.push_back("shells of another size than 100 \u00d7 100");
  if (p.Thickness != model::Thickness || p.Poisson != model::Poisson || p.StiffModulus != model::StiffSection.Modulus ||
      p.SoftModulus != model::SoftSection.Modulus)
    what.push_back("its own material");
  if (const size_t n = RoleCount(p, model::Role::Solid)) what.push_back(Count(n, "solid shell", "solid shells"));
  if (const size_t n = RoleCount(p, model::Role::Void)) what.push_back(Count(n, "void shell", "void shells"));
  return what;
}

// Shares the wording of FieldsCannotSay but reports only the number of cases and the painted
// shells, not holds, weight, shell size or material.
std::vector<std::string> ScriptCannotCarry(const model::Problem& p) {
  std::vector<std::string> what;
  if (p.Cases.size() != 1) what.push_back(Count(p.Cases.size(), "load case", "load cases"));
  if (const size_t n = RoleCount(p, model::Role::Solid)) what.push_back(Count(n, "solid shell", "solid shells"));
  if (const size_t n = RoleCount(p, model::Role::Void)) what.push_back(Count(n, "void shell", "void shells"));
  return what;
}

// Gives "a", "a and b" or "a, b and c"; no items give an empty text.
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

ProblemEditor::ProblemEditor(model::Problem problem) : problem_(std::move(problem)) {}

// The history goes too, or Undo would bring back states of the problem just replaced.
void ProblemEditor::Reset(model::Problem problem) {
  problem_ = std::move(problem);
  undo_.clear();
  redo_.clear();
}

// The one way an edit becomes current. The check runs before problem_ is moved from, so if it
// throws, both the problem and its history stay intact.
void ProblemEditor::Apply(model::Problem next) {
  model::CheckLoadsOnStiffShells(next);
  undo_.push_back(std::move(problem_));
  // Beyond HistoryLength the oldest state is forgotten.
  if (undo_.size() > HistoryLength) undo_.erase(undo_.begin());
  // The undone states followed from a state this edit departs from, so they can no longer be
  // redone.
  redo_.clear();
  problem_ = std::move(next);
}

// The index counts from 0 but the message from 1: index 2 is reported as load case 3.
void ProblemEditor::CheckCase(int index) const {
  if (index < 0 || size_t(index) >= problem_.Cases.size())
    throw esoplate::Error("There is no load case " + std::to_string(index + 1));
}

// Moves the picked nodes into the first support with this hold, made if there is none, and takes
// them out of all others, so a picked node ends up held in one way only.
void ProblemEditor::SetSupport(const std::vector<int>& nodes, model::Hold holds) {
  CheckNodes(problem_, nodes);
  model::Problem next = problem_;
  const std::set<int> picked(nodes.begin(), nodes.end());
  model::Support* same = nullptr;
  for (model::Support& s : next.Supports) {
    if (s.Holds == holds && !same) {
      same = &s;
      continue;
    }
    std::erase_if(s.Nodes, [&](int n) { return picked.count(n) > 0; });
  }
  // The pointer leads into next.Supports. It is set again here if the vector grows, and emptied
  // supports are erased only after its last use, as either step can move the elements.
  if (!same) same = &next.Supports.emplace_back(model::Support{{}, holds});
  std::set<int> held(same->Nodes.begin(), same->Nodes.end());
  for (int n : picked)
    if (held.insert(n).second) same->Nodes.push_back(n);
  // Sorting makes the list independent of the order of picking, so the comparison below can
  // recognise an edit that changes nothing.
  std::sort(same->Nodes.begin(), same->Nodes.end());
  std::erase_if(next.Supports, [](const model::Support& s) { return s.Nodes.empty(); });
  DropUncoveredSupportShells(next);
  if (next == problem_) return;  // held so already
  Apply(std::move(next));
}

// Picked nodes that no support holds are ignored as long as the edit changes something; if nothing
// changes, it is refused.
void ProblemEditor::RemoveSupport(const std::vector<int>& nodes) {
  CheckNodes(problem_, nodes);
  model::Problem next = problem_;
  const std::set<int> picked(nodes.begin(), nodes.end());
  for (model::Support& s : next.Supports) std::erase_if(s.Nodes, [&](int n) { return picked.count(n) > 0; });
  std::erase_if(next.Supports, [](const model::Support& s) { return s.Nodes.empty(); });
  DropUncoveredSupportShells(next);
  if (next == problem_) throw esoplate::Error("No support is held at the selected nodes");
  Apply(std::move(next));
}

// Takes the total force and adds its shares to those already there. Loading the same node twice
// leaves two entries, not a replaced one.
void ProblemEditor::AddLoad(int index, const std::vector<int>& nodes, double fx, double fz) {
  CheckCase(index);
  CheckNodes(problem_, nodes);
  if (!std::isfinite(fx) || !std::isfinite(fz)) throw esoplate::Error("The force is not a number");
  if (fx == 0 && fz == 0) throw esoplate::Error("The force is zero");
  model::Problem next = problem_;
  std::vector<model::NodalForce>& forces = next.Cases[size_t(index)].Forces;
  for (const model::NodalForce& f : SpreadForce(nodes, fx, fz)) forces.push_back(f);
  Apply(std::move(next));
}

// Removes every force at the picked nodes, but in this case only; the other cases keep theirs.
void ProblemEditor::RemoveLoads(int index, const std::vector<int>& nodes) {
  CheckCase(index);
  CheckNodes(problem_, nodes);
  model::Problem next = problem_;
  const std::set<int> picked(nodes.begin(), nodes.end());
  const size_t before = next.Cases[size_t(index)].Forces.size();
  std::erase_if(next.Cases[size_t(index)].Forces, [&](const model::NodalForce& f) { return picked.count(f.Node) > 0; });
  if (next.Cases[size_t(index)].Forces.size() == before)
    throw esoplate::Error("Load case " + next.Cases[size_t(index)].Name + " has no force at the selected nodes");
  DropTouchedLoadShells(next, picked);
  Apply(std::move(next));
}

void ProblemEditor::Paint(const std::vector<int>& shells, model::Role role) {
  if (shells.empty()) throw esoplate::Error("No shell is selected");
  model::Problem next = problem_;
  // The table is written out only when first painted, with one extra entry so that a shell's
  // number is its index: 12 shells need 13 entries.
  if (next.Roles.empty()) next.Roles.assign(size_t(next.ShellCount()) + 1, model::Role::Design);
  for (int e : shells) {
    if (e < 1 || e > next.ShellCount())
      throw esoplate::Error("Shell " + std::to_string(e) + " is outside 1 .. " + std::to_string(next.ShellCount()));
    next.Roles[size_t(e)] = role;
  }
  // Painting Design on an empty table only spells out what empty already means. The second test
  // keeps that from becoming an undo step.
  if (next == problem_ || (problem_.Roles.empty() && role == model::Role::Design)) return;
  Apply(std::move(next));
}

std::string ProblemEditor::NewCaseName() const {
  // Counting starts after the number of cases and skips names in use: with "case 1" and "case 3",
  // k = 3 is taken and the result is "case 4".
  for (int k = int(problem_.Cases.size()) + 1;; ++k) {
    const std::string name = "case " + std::to_string(k);
    if (std::none_of(problem_.Cases.begin(), problem_.Cases.end(),
                     [&](const model::LoadCase& c) { return c.Name == name; }))
      return name;
  }
}

namespace {

// The case at index `except` may have the name already, which lets a rename keep it; -1 exempts
// none.
void CheckCaseName(const model::Problem& p, const std::string& name, int except) {
  if (name.empty()) throw esoplate::Error("A load case needs a name");
  for (size_t i = 0; i < p.Cases.size(); ++i)
    if (int(i) != except && p.Cases[i].Name == name) throw esoplate::Error("There is a load case " + name + " already");
  // Read as unsigned char, so the bytes of non-ASCII UTF-8 letters are 0x80 or more and pass,
  // rather than being negative and below 0x20.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) throw esoplate::Error("A load case's name cannot hold control characters");
}

// Written as !(weight > 0) so that NaN fails as well; infinity is caught by isfinite.
void CheckWeight(double weight) {
  if (!(weight > 0) || !std::isfinite(weight)) throw esoplate::Error("A load case's weight must be above 0");
}

}  // namespace

int ProblemEditor::AddCase(const std::string& name, double weight) {
  CheckCaseName(problem_, name, -1);
  CheckWeight(weight);
  model::Problem next = problem_;
  next.Cases.push_back({name, weight, {}});
  Apply(std::move(next));
  // Read after Apply, when problem_ already holds the new case at its end.
  return int(problem_.Cases.size()) - 1;
}

void ProblemEditor::RenameCase(int index, const std::string& name) {
  CheckCase(index);
  CheckCaseName(problem_, name, index);
  // The same name again would only add an undo step that changes nothing.
  if (problem_.Cases[size_t(index)].Name == name) return;
  model::Problem next = problem_;
  next.Cases[size_t(index)].Name = name;
  Apply(std::move(next));
}

void ProblemEditor::SetCaseWeight(int index, double weight) {
  CheckCase(index);
  CheckWeight(weight);
  if (problem_.Cases[size_t(index)].Weight == weight) return;
  model::Problem next = problem_;
  next.Cases[size_t(index)].Weight = weight;
  Apply(std::move(next));
}

void ProblemEditor::DeleteCase(int index) {
  CheckCase(index);
  if (problem_.Cases.size() == 1) throw esoplate::Error("The last load case cannot be deleted");
  model::Problem next = problem_;
  // Collected before the case is erased, then reduced to the nodes no other case loads. If the
  // deleted case loads 8 and 9 and another loads 9, only load shells with corner 8 are dropped.
  std::set<int> loaded;
  for (const model::NodalForce& f : next.Cases[size_t(index)].Forces) loaded.insert(f.Node);
  next.Cases.erase(next.Cases.begin() + index);
  // Load shells whose corners the case loaded are load shells of no case now.
  for (const model::LoadCase& c : next.Cases)
    for (const model::NodalForce& f : c.Forces) loaded.erase(f.Node);
  DropTouchedLoadShells(next, loaded);
  Apply(std::move(next));
}

// Swaps whole states, so nothing needs to be checked or computed again. False means there is
// nothing to undo.
bool ProblemEditor::Undo() {
  if (undo_.empty()) return false;
  redo_.push_back(std::move(problem_));
  problem_ = std::move(undo_.back());
  undo_.pop_back();
  return true;
}

// The mirror of Undo. The undo list needs no trimming here, as a redo only puts back an entry that
// Undo took out.
bool ProblemEditor::Redo() {
  if (redo_.empty()) return false;
  undo_.push_back(std::move(problem_));
  problem_ = std::move(redo_.back());
  redo_.pop_back();
  return true;
}

}  // namespace window
