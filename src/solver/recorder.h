// Recorders: the element recorder (`stresses` of shells) and the node
// recorder (`disp`). Each collects one line per converged step in memory;
// the files are written only when the whole run succeeds (publish), each
// through a temporary file renamed over the old one, so a failed run leaves
// the previous results on disk untouched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "solver/domain.h"

namespace solver {

/// Appends v as printf "%.6g" writes it (6 significant digits, "-0" for negative zero).
void AppendNumber(std::string& out, double v);
/// The same with `digits` significant digits ("%.<digits>g"; 17 reads back the same double).
void AppendNumber(std::string& out, double v, int digits);

/// Writes text to path through a temporary file in the same folder. A
/// folder at path is refused (ModelError) and left where it is.
void WriteFileReplacing(const std::string& path, const std::string& text);

/// Throws ModelError when path names a folder, a device, a FIFO or anything
/// else that is not a regular file (or a link), which a result file may not replace.
void RequireFileTarget(const std::string& path);

/// Writes every (path, text) as WriteFileReplacing does, but all or none:
/// every text goes to a temporary file beside its path first, and only when
/// all are written are they put in place together; a failure (a full disk,
/// a missing folder, a folder in the way) leaves every old file as it was
/// and no temporary behind. Of two texts for one path the later one wins.
void WriteFilesReplacing(const std::vector<std::pair<std::string, std::string_view>>& files);

class Recorder {
public:
  explicit Recorder(std::string file, bool time) : file_(std::move(file)), time_(time) {}
  virtual ~Recorder() = default;
  /// Adds the line of a converged step.
  virtual void record(const Domain& domain) = 0;
  const std::string& file() const { return file_; }
  const std::string& text() const { return text_; }
  /// Significant digits of the values (`-precision`, 6 unless given).
  void setPrecision(int digits) { digits_ = digits; }

protected:
  void append(double v) { digits_ == 6 ? AppendNumber(text_, v) : AppendNumber(text_, v, digits_); }
  std::string file_;
  bool time_;
  std::string text_;
  int digits_ = 6;
};

/// `recorder Element -file F [-time] [-precision n] (-eleRange a b | -ele t...) stresses`
class ElementRecorder : public Recorder {
public:
  /// A range [lo, hi] (in either order) or an explicit list of tags.
  ElementRecorder(std::string file, bool time, std::vector<int> tags, bool range);
  void record(const Domain& domain) override;

private:
  std::vector<int> tags_;
  bool range_;
  std::vector<int> elements_;  // indices, resolved for resolvedFor_
  std::uint64_t resolvedFor_ = ~std::uint64_t(0);
};

/// `recorder Node -file F [-time] [-precision n] (-node n... | -nodeRange a b) -dof d... disp`
class NodeRecorder : public Recorder {
public:
  NodeRecorder(std::string file, bool time, std::vector<int> tags, bool range, std::vector<int> dofs);
  void record(const Domain& domain) override;

private:
  std::vector<int> tags_;
  bool range_;
  std::vector<int> dofs_;  // 0-based
};

}  // namespace solver
