// Editing a problem on the drawing, without the window: what a drag or a
// brush selects, the edits themselves and their undo history. Every edit is
// checked as a whole (model::CheckProblem) before it replaces the problem,
// so a refused edit leaves the problem and the history as they were.
#pragma once

#include <string>
#include <vector>

#include <optional>

#include "commands/commands.h"
#include "model/problem.h"

namespace window {

/// The nodes of the inclusive block between two nodes (a line when they
/// share a row or a column), ascending.
std::vector<int> NodeBlock(const model::Problem& problem, int nodeA, int nodeB);

/// The shells of the inclusive block between two shells, ascending.
std::vector<int> ShellBlock(const model::Problem& problem, int shellA, int shellB);

/// Largest brush, in shells across.
constexpr int MaxBrush = 10;

/// The shells under a square brush of `size` shells (1 .. MaxBrush) on
/// `shell`: from (size-1)/2 before it to size/2 after it each way, cut at
/// the plate's edges. Ascending.
std::vector<int> BrushShells(const model::Problem& problem, int shell, int size);

/// The forces of a total force spread evenly over the nodes.
std::vector<model::NodalForce> SpreadForce(const std::vector<int>& nodes, double fx, double fz);

/// The fields that describe exactly this problem (commands::ProblemOf
/// gives it back, its one case named "fields" too), when there are such
/// fields. RR keeps its default.
std::optional<commands::Fields> FieldsOf(const model::Problem& problem);

/// What of the problem the window's fields cannot say ("2 load cases",
/// "void shells" …); empty when FieldsOf finds fields for it, or when only
/// where its supports and loads sit is beyond them.
std::vector<std::string> FieldsCannotSay(const model::Problem& problem);

/// What of the problem the window's own script (one load case, every shell
/// designable) cannot carry; empty when it carries all of it.
std::vector<std::string> ScriptCannotCarry(const model::Problem& problem);

/// "a, b and c".
std::string Listed(const std::vector<std::string>& items);

class ProblemEditor {
 public:
  explicit ProblemEditor(model::Problem problem = {});

  const model::Problem& Problem() const { return problem_; }
  /// A new problem to edit; the history starts again.
  void Reset(model::Problem problem);

  /// The nodes hold `holds`, whatever other support held them before.
  void SetSupport(const std::vector<int>& nodes, model::Hold holds);
  /// The nodes are held by no support.
  void RemoveSupport(const std::vector<int>& nodes);
  /// Adds the total force (fx, fz) to load case `index`, spread evenly over the nodes.
  void AddLoad(int index, const std::vector<int>& nodes, double fx, double fz);
  /// Takes every force of load case `index` off the nodes.
  void RemoveLoads(int index, const std::vector<int>& nodes);
  /// Gives the shells a role.
  void Paint(const std::vector<int>& shells, model::Role role);

  /// Adds an empty case; returns its index.
  int AddCase(const std::string& name, double weight);
  void RenameCase(int index, const std::string& name);
  void SetCaseWeight(int index, double weight);
  /// Deletes a case; the last one cannot go.
  void DeleteCase(int index);
  /// A name no case has yet: "case N".
  std::string NewCaseName() const;

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  /// Back to the problem before the last edit; false when there is none.
  bool Undo();
  /// The undone edit again; false when there is none.
  bool Redo();

  /// Edits remembered for undo; older ones are forgotten.
  static constexpr size_t HistoryLength = 200;

 private:
  void Apply(model::Problem next);
  void CheckCase(int index) const;

  model::Problem problem_;
  std::vector<model::Problem> undo_, redo_;
};

}  // namespace window
