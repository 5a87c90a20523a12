/*
 * Turns a plate problem, its design and its grid into OpenSees commands and saves them as the
 * script file. The checks and the support and load tables come first; then the text grows in a
 * LineList in the order the analysis program needs: nodes, supports, materials and sections,
 * elements, recorders, loads, and last the solver settings and the run. Calls that give only a
 * grid and direction derive a problem and design from it and take the same path. The LineList
 * belongs to the caller and is refilled by each build.
 */
#include "analysis/script_writer.h"

#include <charconv>

#include "analysis/plate_problem.h"
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "model/convert.h"
#include "model/sections.h"

namespace analysis {

// The index returned doubles as the Direction value, so captions and enum must keep the same
// order. The match is exact: "ux" throws.
int DirectionFromCaption(const std::string& caption) {
  for (size_t i = 0; i < DirectionCaptions.size(); ++i)
    if (DirectionCaptions[i] == caption) return int(i);
  throw esoplate::Error("Unknown load direction " + esoplate::Quoted(caption) + "; use UX, UZ or UX+UZ");
}

// Division rounded up: 0 shells give 0 files, 100 give 1 and 101 give 2.
int ResultFileCount(int shellCount) { return (shellCount + 99) / 100; }

void LineList::Clear() {
  text_.clear();
  starts_.clear();
}

void LineList::Reserve(size_t lines, size_t bytes) {
  starts_.reserve(lines);
  text_.reserve(bytes);
}

// The start offset is taken before the text grows, so it points at this line's first character.
void LineList::Add(std::string_view line) {
  starts_.push_back(text_.size());
  text_ += line;
  text_ += "\r\n";
}

std::string_view LineList::operator[](size_t i) const {
  // A line ends where the next begins, less 2 for CR LF: after "wipe" the next start is 6, so the
  // end is 4. The index is not checked, and the view is valid only until the text changes.
  size_t end = (i + 1 < starts_.size() ? starts_[i + 1] : text_.size()) - 2;
  return std::string_view(text_).substr(starts_[i], end - starts_[i]);
}

void LineList::SaveToFile(const std::string& path) const { esoplate::SaveTextAtomically(text_, path); }

namespace {

// A number as the script writes it: the window's own text for its values,
// else the shortest text that reads back the same.
std::string NumberText(double value, double usual, const char* usualText) {
  // Exact comparison is intended: only the very same double gets the fixed text.
  if (value == usual) return usualText;
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, end);
}

// Negative zero also equals 0, so it is replaced by plain 0.0 and no minus sign reaches the
// script.
std::string ForceText(double f) { return esoplate::FormatE4(f == 0 ? 0.0 : f); }

}  // namespace

void BuildModelScript(const model::Grid& grid, int direction, LineList& script, const ScriptOptions& options) {
  BuildModelScript(ProblemOfGrid(grid, direction), DesignOfGrid(grid), grid, script, options);
}

void BuildModelScript(const model::Problem& problem, const model::Design& design, const model::Grid& grid,
                      LineList& Script, const ScriptOptions& options) {
  const auto& Nodes = grid.Nodes;
  const int NodeCount = grid.NodeCount, ShellCount = grid.ShellCount;
  // The sign is tested first, since a negative index cast to size_t would become huge. The message
  // counts cases from 1.
  if (options.LoadCase < 0 || size_t(options.LoadCase) >= problem.Cases.size())
    throw esoplate::Error("The problem has no load case " + std::to_string(options.LoadCase + 1));
  // Must come before the loops, which index the supports by node and the design by shell.
  if (design.ShellCount() != ShellCount || problem.NodeCount() != NodeCount)
    throw esoplate::Error("The design or the problem does not fit the plate");
  const std::vector<std::array<bool, 6>> fixed = model::FixedDofs(problem);
  const std::vector<model::NodalForce> forces = model::NodalLoads(problem)[size_t(options.LoadCase)];

  Script.Clear();
  // Two lines per node, one per shell and one recorder per hundred shells: 10000 shells reserve
  // 10100. Load lines are not counted; the list simply grows if they exceed the spare room.
  Script.Reserve(2 * size_t(NodeCount) + size_t(ShellCount) * 101 / 100 + 64,
                 75 * size_t(NodeCount) + 45 * size_t(ShellCount) + 1024);
  std::string line;  // reused, so lines cost no allocation
  auto num = [&line](long long v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    line.append(buf, end);
  };
  Script.Add("wipe");
  Script.Add("model basic -ndm 3 -ndf 6");
  for (int k = 1; k <= NodeCount; ++k) {
    line = "node ";
    num(k);
    line += ' ';
    line += esoplate::FormatE4(Nodes[k].X);
    line += " 0.000E+000 ";
    line += esoplate::FormatE4(Nodes[k].Z);
    Script.Add(line);
  }
  for (int k = 1; k <= NodeCount; ++k) {
    line = "fix ";
    num(k);
    // Node labels start at 1, this table at 0.
    for (bool f : fixed[size_t(k - 1)]) line += f ? " 1" : " 0";
    line += ';';
    Script.Add(line);
  }
  const std::string poisson = NumberText(problem.Poisson, model::Poisson, model::PoissonText);
  const std::string thickness = NumberText(problem.Thickness, model::Thickness, model::ThicknessText);
  for (const model::PlateSectionSpec& sec : {model::StiffSection, model::SoftSection}) {
    const std::string material = std::to_string(sec.MaterialTag), fibre = std::to_string(sec.FibreTag);
    const double modulus = sec.SectionTag == model::StiffSection.SectionTag ? problem.StiffModulus : problem.SoftModulus;
    Script.Add("nDMaterial ElasticIsotropic " + material + " " + NumberText(modulus, sec.Modulus, sec.ModulusText) +
               " " + poisson);
    Script.Add("nDMaterial PlateFiber " + fibre + " " + material);
    Script.Add("section PlateFiber " + std::to_string(sec.SectionTag) + " " + fibre + " " + thickness);
  }
  const std::string stiff = std::to_string(model::StiffSection.SectionTag);
  const std::string soft = std::to_string(model::SoftSection.SectionTag);
  for (int e = 1; e <= ShellCount; ++e) {
    const model::TShell& s = grid.Shells[size_t(e)];
    line = "element ShellMITC4 ";
    // The element's own label, then its nodes. ShellMITC4 expects corners in order around the
    // element, so N4 before N3 must not be sorted.
    for (int v : {e, s.N1, s.N2, s.N4, s.N3}) {
      num(v);
      line += ' ';
    }
    line += design.Alive(e) ? stiff : soft;
    Script.Add(line);
  }
  for (int j = 0; j < ResultFileCount(ShellCount); ++j) {
    line = " recorder Element -file ele";
    num(j);
    line += ".out -time -eleRange ";
    // File 0 covers labels 1 to 100, file 1 covers 101 to 200; with 250 shells file 2 names 201 to
    // 300.
    num(100LL * j + 1);
    line += ' ';
    num(100LL * j + 100);
    line += " stresses";
    Script.Add(line);
  }
  if (options.RecordDisplacements) {
    line = " recorder Node -file ";
    line += DisplacementFileName;
    line += " -time -precision 17 -nodeRange 1 ";
    num(NodeCount);
    line += " -dof 1 2 3 4 5 6 disp";
    Script.Add(line);
  }
  // The brace stays open across the load lines, which belong to this pattern, until the "}" below.
  Script.Add("  pattern Plain 1 Linear { ");
  for (const model::NodalForce& f : forces) {
    line = "load ";
    num(f.Node);
    line += ' ';
    line += ForceText(f.Fx);
    line += " 0.000E+000 ";
    line += ForceText(f.Fz);
    line += " 0.000E+000 0.000E+000 0.000E+000";
    Script.Add(line);
  }
  Script.Add("}");
  Script.Add("puts \"analysis\" ");
  Script.Add("constraints Plain ");
  Script.Add("numberer Plain");
  Script.Add("system BandGeneral");
  Script.Add("test EnergyIncr 1.0e-6 200");
  Script.Add("algorithm Newton ");
  // One step of 1 on the Linear pattern brings the load factor to 1, so the loads act at their
  // written size.
  Script.Add("integrator LoadControl 1");
  Script.Add("analysis Static");
  Script.Add("analyze 1 ");
}

void WriteModelScript(const model::Grid& grid, int direction, LineList& script,
                      const std::string& folder, const ScriptOptions& options) {
  // Built before saving: if the build throws, the script on disk is untouched.
  BuildModelScript(grid, direction, script, options);
  script.SaveToFile(esoplate::JoinPath(folder, ScriptFileName));
}

void WriteModelScript(const model::Problem& problem, const model::Design& design, const model::Grid& grid,
                      LineList& script, const std::string& folder, const ScriptOptions& options) {
  BuildModelScript(problem, design, grid, script, options);
  script.SaveToFile(esoplate::JoinPath(folder, ScriptFileName));
}

}  // namespace analysis
