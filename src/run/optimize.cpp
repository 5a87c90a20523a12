#include "run/optimize.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <cstdio>
#include <utility>
#include <filesystem>
#include <new>
#include <ostream>
#include <vector>

#include "analysis/in_memory.h"
#include "analysis/result_reader.h"
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "display/export.h"
#include "display/palette.h"
#include "display/view.h"
#include "model/design.h"
#include "model/design_file.h"
#include "model/problem.h"
#include "optimization/connectivity.h"
#include "optimization/rejection.h"
#include "optimization/symmetry.h"
#include "run/interrupt.h"
#include "run/publish.h"
#include "run/checks.h"
#include "run/phases.h"
#include "run/run_folder.h"
#include "run/study.h"

namespace run {

namespace fs = std::filesystem;

namespace {

// How many shells the method may switch, and how many stay alive whatever it
// does: targets and the alive fraction count the design shells only.
struct ShellRoles {
  int Design = 0, Solid = 0;
  explicit ShellRoles(const model::Design& d) {
    for (int e = 1; e <= d.ShellCount(); ++e) {
      Design += d.RoleOf(e) == model::Role::Design;
      Solid += d.RoleOf(e) == model::Role::Solid;
    }
  }
};

// The analysed design's figures for the history; sets every shell's Ratio.
// `resultFiles`: the stresses came from result files, which messages name.
void Evaluate(commands::Plate& plate, const model::Design& design, const ShellRoles& roles,
              const analysis::Response& response, HistoryRow& row, bool resultFiles) {
  model::Grid& grid = plate.Grid;
  // With several cases what is shown and judged is the envelope, each
  // shell's largest stress over the cases.
  const auto& cases = response.Cases;
  row.CaseCompliances.clear();
  if (cases.size() > 1) {
    for (const analysis::CaseResponse& c : cases) {
      if (c.Mises.size() != size_t(grid.ShellCount) + 1)
        throw esoplate::Error("The analysis gave no stresses of load case " + c.Name);
      row.CaseCompliances.push_back(c.Compliance);
    }
    for (int e = 1; e <= grid.ShellCount; ++e) {
      double& m = grid.Shells[size_t(e)].Mises;
      for (const analysis::CaseResponse& c : cases) m = std::max(m, c.Mises[size_t(e)]);
    }
  }
  plate.MisesMax = optimization::FindStressRange(grid);
  for (int e = 1; e <= grid.ShellCount; ++e)
    grid.Shells[size_t(e)].Ratio = plate.MisesMax > 0 ? grid.Shells[size_t(e)].Mises / plate.MisesMax : 0;
  row.Alive = design.AliveCount();
  row.Fraction = double(row.Alive - roles.Solid) / roles.Design;
  row.MaxStress = plate.MisesMax;
  row.Compliance = response.Compliance;
  CheckFinite(grid, design, row, resultFiles);
  const optimization::Connectivity c = optimization::Inspect(grid, design.AliveView());
  row.CornerContacts = c.CornerContacts;
  row.Islands = c.Islands;
  row.IslandShells = c.IslandShells;
}

// Six significant digits.
std::string Shown(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// "load point 3200" or "load points 3199 and 3200"; a long list names its
// first six and counts the rest.
std::string LoadPoints(const std::vector<int>& labels, const char* one = "load point",
                       const char* many = "load points") {
  constexpr size_t Shown = 6;
  std::string text = std::string(labels.size() == 1 ? one : many) + " ";
  const size_t named = labels.size() > Shown + 1 ? Shown : labels.size();
  for (size_t i = 0; i < named; ++i) {
    if (i > 0) text += i + 1 == labels.size() ? " and " : ", ";
    text += std::to_string(labels[i]);
  }
  if (named < labels.size()) text += " and " + std::to_string(labels.size() - named) + " more";
  return text;
}

// What a cut load path leaves apart from the supports: each cut case's load
// points and loaded nodes, named by case when there are several.
std::string CutEnds(const model::Grid& grid, const optimization::Connectivity& c) {
  if (c.CutCases.empty()) return LoadPoints(c.CutLoads);
  std::string text;
  for (size_t i = 0; i < c.CutCases.size(); ++i) {
    const optimization::Connectivity::CutCase& cut = c.CutCases[i];
    if (i > 0) text += i + 1 == c.CutCases.size() ? " and " : ", ";
    if (!cut.Shells.empty()) text += LoadPoints(cut.Shells);
    if (!cut.Shells.empty() && !cut.Nodes.empty()) text += " and ";
    if (!cut.Nodes.empty()) text += LoadPoints(cut.Nodes, "loaded node", "loaded nodes");
    if (grid.Ends.Cases.size() > 1)
      text += " of case " + esoplate::Quoted(grid.Ends.Cases[size_t(cut.Case)].Name);
  }
  return text;
}

fs::path Resolve(const OptimizeSettings& settings, const std::string& path) {
  if (path.empty()) throw esoplate::Error("The results folder (--out) has no name");
  if (settings.Folder.empty()) return fs::absolute(path);
  return fs::path(settings.Folder) / path;
}

// The problem the settings solve: theirs, else their fields'.
model::Problem ProblemOfSettings(const OptimizeSettings& settings) {
  return settings.Problem ? *settings.Problem : commands::ProblemOf(settings.Fields);
}

// What makes a problem unfit to run, whatever the method does with it.
void CheckProblemRuns(const OptimizeSettings& settings, const model::Problem& problem, const model::Grid& grid,
                      const model::Design& design) {
  CheckTargetsOnPlate(settings.TargetFraction, settings.TargetShells, settings.Keep, grid, design);
  CheckPlateCarriesLoad(problem);
  // A force whose node has only void shells around it would hang on the
  // soft section, and no design could ever join it to the supports.
  try {
    model::CheckLoadsOnStiffShells(problem);
  } catch (const esoplate::Error& e) {
    throw esoplate::Error(std::string(e.what()) +
                          ": nothing stiff carries its force. Make a shell at it designable or solid, or load "
                          "another node");
  }
}

// Joins the cut load shell `load` to the supported structure through the
// fewest shells that are not void, making them alive. False when no such
// path exists.
bool JoinToSupports(const model::Grid& grid, model::Design& design, int load) {
  const optimization::Connectivity c = optimization::Inspect(grid, design.AliveView());
  const int n = grid.ShellCount;
  auto supported = [&](int e) { return design.Alive(e) && c.Supported[size_t(c.Group[size_t(e)])]; };
  std::vector<int> from(size_t(n) + 1, -1);
  std::deque<int> queue{load};
  from[size_t(load)] = 0;
  while (!queue.empty()) {
    const int e = queue.front();
    queue.pop_front();
    if (e != load && supported(e)) {
      for (int t = from[size_t(e)]; t > 0; t = from[size_t(t)]) design.Set(t, 1);
      return true;
    }
    const int row = (e - 1) / grid.Nx, col = (e - 1) % grid.Nx;
    const int next[4][2] = {{row - 1, col}, {row + 1, col}, {row, col - 1}, {row, col + 1}};
    for (const auto& rc : next) {
      if (rc[0] < 0 || rc[0] >= grid.Ny || rc[1] < 0 || rc[1] >= grid.Nx) continue;
      const int t = rc[0] * grid.Nx + rc[1] + 1;
      if (from[size_t(t)] >= 0 || design.RoleOf(t) == model::Role::Void) continue;
      from[size_t(t)] = e;
      queue.push_back(t);
    }
  }
  return false;
}

// The loop in a results folder the caller has taken (TakeRunFolder).
// `given`: the problem to solve; null: the settings'.
int Loop(const OptimizeSettings& settings, const model::Problem* given, optimization::Method& method,
         analysis::Analyzer& analyzer, std::ostream& out, std::ostream& progress, const RunContext& context) {
  StopToken& stop = context.Stop ? *context.Stop : NeverStop();
  if (settings.MaxCycles < 0) throw esoplate::Error("--max-cycles must be 0 or more");
  if (settings.StressLimit) CheckStressLimit(*settings.StressLimit);
  const std::string folder = settings.Folder.empty() ? commands::CurrentFolder() : settings.Folder;

  commands::Plate plate;
  plate.Folder = folder;
  // The user's palette when there is one, else a built-in ramp.
  std::string palette = display::PaletteFileName;
  try {
    display::LoadPalette(plate.Palette, folder);
  } catch (const esoplate::Error& e) {
    progress << e.what() << "; the pictures use the built-in palette" << std::endl;
    display::UseRampPalette(plate.Palette);
    palette = "built-in ramp";
  }
  const fs::path outDir = Resolve(settings, settings.Out);
  model::Grid& grid = plate.Grid;
  const model::Problem problem = given ? *given : ProblemOfSettings(settings);
  model::BuildGrid(problem, grid);
  // The design the methods change; the grid's flags show it to the
  // pictures and exports.
  model::Design design = StartDesign(settings, problem, grid);
  const ShellRoles roles(design);
  CheckProblemRuns(settings, problem, grid, design);
  display::FitView(plate.View, grid);
  auto show = [&grid](const model::Design& d) {
    for (int e = 1; e <= grid.ShellCount; ++e) grid.Shells[size_t(e)].Alive = d.Alive(e);
  };
  show(design);

  Pictures pictures = grid.ShellCount <= EveryPictureUpTo ? Pictures::Every : Pictures::Last;
  if (settings.Pictures == "every") pictures = Pictures::Every;
  else if (settings.Pictures == "last") pictures = Pictures::Last;
  else if (settings.Pictures == "none") pictures = Pictures::None;
  else if (!settings.Pictures.empty())
    throw esoplate::Error("--pictures takes every, last or none, not " + esoplate::Quoted(settings.Pictures));
  const ParaViewSeries series = settings.ParaView.value_or(
      grid.ShellCount <= EveryPictureUpTo ? ParaViewSeries::Every : ParaViewSeries::Last);
  Publisher publisher(outDir.string(), plate, progress, pictures, series,
                      context.Time ? *context.Time : SteadyClock(), context.Plots ? *context.Plots : ThriftyPlots());
  // Each method names its own step (beso's is the lowest value it keeps over the largest).
  if (const optimization::MethodDescription* m = optimization::FindMethod(settings.Method)) publisher.SetStepName(m->StepLabel);
  // The study that replays this run, with every setting as it was used.
  OptimizeSettings study = WithMethodDefaults(settings);
  if (given) study.Problem = *given;
  study.Pictures = pictures == Pictures::Every ? "every" : pictures == Pictures::Last ? "last" : "none";
  study.ParaView = series;
  publisher.SetStudy(StudyJson(study, palette));
  auto elapsed = [](std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  auto targetReached = [&](const HistoryRow& row) -> std::string {
    if (settings.TargetFraction > 0 && row.Fraction <= settings.TargetFraction)
      return "reached the target of " + Number(100 * settings.TargetFraction) + " % alive";
    if (settings.TargetShells > 0 && row.Alive - roles.Solid <= settings.TargetShells)
      return "reached the target of " + std::to_string(settings.TargetShells) + " alive shells";
    return "";
  };

  // The methods count every alive shell, the solid ones too.
  const int step = optimization::SymmetricStep(problem);
  const int designTarget = TargetCount(settings, roles.Design, step), asked = TargetCount(settings, roles.Design);
  if (designTarget != asked)
    progress << "The target is " << designTarget << " design shells, not " << asked
             << ": the problem is its own mirror image, and a symmetric design's count is a multiple of " << step
             << std::endl;
  // Both targets hold, the first reached ends the run: say so where the
  // fraction's default hides a count of shells asked for.
  if (settings.TargetShells > 0 && asked > settings.TargetShells)
    progress << "The target is " << designTarget << " design shells: --target-fraction "
             << Number(settings.TargetFraction) << " comes before --target-shells " << settings.TargetShells
             << " (give --target-fraction 0 to aim at " << settings.TargetShells << ")" << std::endl;
  const int target = designTarget > 0 ? designTarget + roles.Solid : 0;
  const bool resultFiles = dynamic_cast<analysis::ExternalAnalyzer*>(&analyzer) != nullptr;
  bool finished = false;
  HistoryRow row;
  std::string reason, cut;
  PhaseTimes& phases = publisher.Phases();
  const auto runStart = std::chrono::steady_clock::now();
  auto* inMemory = dynamic_cast<analysis::InMemoryAnalyzer*>(&analyzer);
  auto analyse = [&]() -> const analysis::Response& {
    const double before = inMemory ? inMemory->AnalysisSeconds() : 0;
    const solver::PlateAnalysis::Times parts = inMemory ? inMemory->AnalysisParts() : solver::PlateAnalysis::Times{};
    const auto t = std::chrono::steady_clock::now();
    const analysis::Response& r = analyzer.Analyze(problem, design, grid);
    const double total = elapsed(t);
    const double solve = inMemory ? inMemory->AnalysisSeconds() - before : total;
    // Wall time only: the analysis runs on more than one thread.
    phases.Add(Phase::Analysis, solve, 0);
    if (inMemory) {
      const solver::PlateAnalysis::Times& now = inMemory->AnalysisParts();
      phases.Add(Phase::Assembly, now.assembly - parts.assembly, 0);
      phases.Add(Phase::Factorization, now.factorization - parts.factorization, 0);
      phases.Add(Phase::Solve, now.solve - parts.solve, 0);
      phases.Add(Phase::Stresses, now.stresses - parts.stresses, 0);
    }
    phases.Add(Phase::Results, total - solve, 0);
    return r;
  };
  auto evaluate = [&](const analysis::Response& r) {
    PhaseTimer t(phases, Phase::Evaluate);
    Evaluate(plate, design, roles, r, row, resultFiles);
  };

  // A failed cycle: the last good one's files still go out, and the failure
  // is told with where they are. False when no cycle is good yet.
  auto recover = [&](const std::string& what) -> bool {
    const auto& history = publisher.History();
    const bool interrupted = stop.AnalysisEndedByStop();
    if (history.empty()) {
      if (interrupted)
        throw Interrupted(stop.Signal(), "Interrupted while the full plate was analysed; nothing was written to " +
                                            outDir.string());
      return false;
    }
    // The last good cycle's files still go out; should that fail too, the
    // cycle's own failure is still what the message starts with.
    const std::string last = std::to_string(history.back().Cycle);
    std::string where = "The results of cycle " + last + " are in " + outDir.string();
    finished = true;
    try {
      publisher.Finish(analyzer);
    } catch (const esoplate::Error& f) {
      where = "Writing the results of cycle " + last + " to " + outDir.string() + " failed too: " + f.what();
    } catch (const std::bad_alloc&) {
      where = "Writing the results of cycle " + last + " to " + outDir.string() + " failed too: out of memory";
    }
    if (!interrupted && publisher.WritingFailed())
      throw esoplate::Error("Writing the results failed: " + what + ". " + where +
                            ", apart from what could not be written");
    if (!interrupted)
      throw esoplate::Error("Cycle " + std::to_string(history.back().Cycle + 1) + " failed: " + what + ". " +
                            where);
    reason = "stopped by an interrupt, which ended the analysis of cycle " +
             std::to_string(history.back().Cycle + 1);
    return true;
  };
  if (settings.StartAlive || !settings.StartDesignFile.empty()) method.StartsFromDesign();
  try {
    // Cycle 0: the full plate, or the start design.
    auto t0 = std::chrono::steady_clock::now();
    const analysis::Response* response = &analyse();
    evaluate(*response);
    row.Seconds = elapsed(t0);
    publisher.Cycle(row, response);
    if (method.EndsAtTarget()) reason = targetReached(row);
    double within = LimitStress(grid, design);
    if (settings.StressLimit && within > *settings.StressLimit)
      reason = "the full plate's largest design-shell stress, " + Shown(within) + ", is above the stress limit of " +
               Shown(*settings.StressLimit) + " already; its design is kept";
    for (int cycle = 1; reason.empty() && !stop.StopRequested(); ++cycle) {
      if (cycle > settings.MaxCycles) {
        reason = "reached the cycle limit of " + std::to_string(settings.MaxCycles);
        break;
      }
      t0 = std::chrono::steady_clock::now();
      PhaseTimer methodTime(phases, Phase::Method);
      optimization::Decision next =
          method.Next({grid, design, *response, plate.MisesMax, cycle - 1, target, inMemory != nullptr,
                       settings.MaxCycles});
      methodTime.Stop();
      // The grid still holds the analysed cycle: its series file takes the method's values.
      if (!next.Sensitivity.empty()) publisher.Sensitivity(next.Sensitivity);
      if (next.Design.Empty()) {
        reason = next.Stop.empty() ? "the method gave no next design" : next.Stop;
        break;
      }
      // The load path is a matter of the layout alone: a design that cuts it
      // is refused before it costs an analysis.
      PhaseTimer loadPath(phases, Phase::LoadPath);
      if (next.Design.ShellCount() != grid.ShellCount)
        throw esoplate::Error("The method gave a design of " + std::to_string(next.Design.ShellCount()) +
                              " shells for a plate of " + std::to_string(grid.ShellCount));
      // Through the analysed design's setter, so solid and void shells keep
      // their section however the method built its design.
      model::Design proposed = design;
      for (int e = 1; e <= grid.ShellCount; ++e) proposed.Set(e, next.Design.Density(e));
      const optimization::Connectivity c = optimization::Inspect(grid, proposed.AliveView());
      loadPath.Stop();
      if (c.LoadPathCut() && !proposed.Graded()) {
        cut = "Cycle " + std::to_string(cycle) + " would cut the load path between " + CutEnds(grid, c) +
              " and the supports; the last good design, cycle " + std::to_string(cycle - 1) + ", is in " +
              outDir.string();
        break;
      }
      model::Design previous = std::exchange(design, std::move(proposed));
      show(design);
      response = &analyse();
      row = HistoryRow{};
      row.Cycle = cycle;
      row.RR = next.Step;
      evaluate(*response);
      row.Seconds = elapsed(t0);
      if (const double stress = LimitStress(grid, design); settings.StressLimit && stress > *settings.StressLimit) {
        // The run ends on the design before, analysed again so the end
        // files are its own.
        reason = "cycle " + std::to_string(cycle) + "'s largest design-shell stress, " + Shown(stress) +
                 ", would pass the stress limit of " + Shown(*settings.StressLimit) + "; cycle " +
                 std::to_string(cycle - 1) + "'s, " + Shown(within) + ", is within it";
        design = std::move(previous);
        show(design);
        response = &analyse();
        evaluate(*response);
        break;
      }
      within = LimitStress(grid, design);
      publisher.Cycle(row, response);
      reason = next.Stop;
      if (reason.empty() && method.EndsAtTarget()) reason = targetReached(row);
    }
  } catch (const esoplate::Error& e) {
    if (!recover(e.what())) throw;
  } catch (const std::bad_alloc&) {
    // Whatever ran out, the last good cycle's files still go out.
    const std::string what = "Out of memory while working on the " + std::to_string(grid.Nx) + " x " +
                             std::to_string(grid.Ny) + " plate (a smaller mesh size needs less)";
    if (!recover(what)) throw esoplate::Error(what);
  }
  if (!finished) publisher.Finish(analyzer);
  const auto& history = publisher.History();
  if (PhaseTimes::Wanted()) phases.Print(progress, int(history.size()), elapsed(runStart));
  if (!cut.empty()) throw esoplate::Error(cut);
  if (reason.empty()) reason = "stopped by an interrupt";
  out << "Stopped after cycle " << history.back().Cycle << ": " << reason << ". " << history.back().Alive
      << " of " << grid.ShellCount << " shells alive. Results in " << esoplate::Printable(outDir.string()) << ". "
      << publisher.OutlineNote() << std::endl;
  return stop.StopRequested() ? stop.Signal() : 0;
}

}  // namespace

int RunLoop(const OptimizeSettings& settings, optimization::Method& method,
            analysis::Analyzer& analyzer, std::ostream& out, std::ostream& progress, const RunContext& context) {
  esoplate::FolderLock lock = TakeRunFolder(Resolve(settings, settings.Out).string());
  return Loop(settings, nullptr, method, analyzer, out, progress, context);
}

int RunLoop(const OptimizeSettings& settings, const model::Problem& problem, optimization::Method& method,
            analysis::Analyzer& analyzer, std::ostream& out, std::ostream& progress, const RunContext& context) {
  esoplate::FolderLock lock = TakeRunFolder(Resolve(settings, settings.Out).string());
  return Loop(settings, &problem, method, analyzer, out, progress, context);
}

model::Design StartDesign(const OptimizeSettings& settings, const model::Problem& problem, const model::Grid& grid) {
  model::Design design(problem);
  if (!settings.StartAlive && settings.StartDesignFile.empty()) return design;
  const std::string file = "The start design \"" + esoplate::Printable(settings.StartDesignFile) + "\"";
  if (settings.StartAlive) {
    std::vector<char> alive(size_t(problem.ShellCount()) + 1, 0);
    for (int e : *settings.StartAlive) {
      if (e < 1 || e > problem.ShellCount())
        throw esoplate::Error(file + " names shell " + std::to_string(e) + ", outside the problem's 1 .. " +
                              std::to_string(problem.ShellCount()));
      if (problem.RoleOf(e) == model::Role::Void)
        throw esoplate::Error(file + " has the void shell " + std::to_string(e) + " alive");
      alive[size_t(e)] = 1;
    }
    design.SetAlive(alive);
  } else {
    design = model::ReadDesignFile(settings.StartDesignFile, problem);
  }
  // Kept shells are alive from the start, as in a run from the full plate;
  // a load that the design does not reach (it moved) gets the shortest path.
  const std::vector<char>& aroundLoads = grid.Ends.AroundLoads;
  if (settings.Keep)
    for (int e = 1; e <= grid.ShellCount; ++e)
      if (grid.Shells[size_t(e)].Support || grid.Shells[size_t(e)].Load ||
          (!aroundLoads.empty() && aroundLoads[size_t(e)]))
        design.Set(e, 1);
  const optimization::Connectivity c = optimization::Inspect(grid, design.AliveView());
  std::vector<int> cut = c.CutLoads;
  // A loaded node that is no load shell's corner: a shell at it that may be
  // alive joins it.
  for (const optimization::Connectivity::CutCase& k : c.CutCases)
    for (int node : k.Nodes) {
      const int row = (node - 1) / (grid.Nx + 1), col = (node - 1) % (grid.Nx + 1);
      for (int r = std::max(row - 1, 0), done = 0; r <= std::min(row, grid.Ny - 1) && !done; ++r)
        for (int q = std::max(col - 1, 0); q <= std::min(col, grid.Nx - 1) && !done; ++q)
          if (const int e = r * grid.Nx + q + 1; design.RoleOf(e) != model::Role::Void) cut.push_back(e), done = 1;
    }
  for (int load : cut) {
    // An earlier join may have reached it.
    const optimization::Connectivity now = optimization::Inspect(grid, design.AliveView());
    if (design.Alive(load) && now.Group[size_t(load)] > 0 && now.Supported[size_t(now.Group[size_t(load)])]) continue;
    design.Set(load, 1);
    if (!JoinToSupports(grid, design, load))
      throw esoplate::Error(file + " cannot carry load point " + std::to_string(load) +
                            ": no path of shells joins it to a support");
  }
  return design;
}

double LimitStress(const model::Grid& grid, const model::Design& design) {
  double largest = 0;
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[size_t(e)];
    if (!design.Alive(e) || design.RoleOf(e) != model::Role::Design) continue;
    bool end = false;
    for (int n : {s.N1, s.N2, s.N3, s.N4}) end = end || grid.Nodes[size_t(n)].Fixed || grid.Nodes[size_t(n)].Loaded;
    if (!end) largest = std::max(largest, s.Mises);
  }
  return largest;
}

int TargetCount(const OptimizeSettings& settings, int designShells, int step) {
  int count = 0;
  // The largest count whose fraction is within the target; the small
  // allowance keeps 0.3 of 3200 at 960 whatever the rounding of 0.3.
  if (settings.TargetFraction > 0) count = int(std::floor(settings.TargetFraction * designShells + 1e-9));
  // An odd count on a plate mirrored about a line between shells has no
  // symmetric design: the next count down that has one.
  if (step > 1 && count >= step) count -= count % step;
  if (settings.TargetShells > 0) count = std::max(count, settings.TargetShells);
  return count;
}

OptimizeSettings WithMethodDefaults(const OptimizeSettings& settings) {
  OptimizeSettings s = settings;
  if (const optimization::MethodDescription* m = optimization::FindMethod(s.Method))
    for (const optimization::OptionDescription& o : m->Options) s.Options.emplace(o.Key, o.Default);
  return s;
}

std::unique_ptr<optimization::Method> MakeMethod(const OptimizeSettings& given) {
  const optimization::MethodDescription* m = optimization::FindMethod(given.Method);
  if (!m) throw esoplate::Error("Unknown method " + esoplate::Quoted(given.Method) + "; use " +
                         optimization::MethodNames());
  if (m->NeedsTarget && given.TargetFraction <= 0 && given.TargetShells <= 0)
    throw esoplate::Error("--method " + m->Name + " needs a target: --target-fraction or --target-shells");
  const OptimizeSettings settings = WithMethodDefaults(given);
  CheckTargetFraction(settings.TargetFraction);
  CheckTargetShells(settings.TargetShells);
  if (settings.StressLimit) CheckStressLimit(*settings.StressLimit);
  for (const optimization::OptionDescription& o : m->Options) {
    const std::string complaint = o.Check(settings.Options.at(o.Key));
    if (!complaint.empty()) throw esoplate::Error(complaint);
  }
  optimization::MethodContext context;
  context.Keep = settings.Keep;
  return m->Make(settings.Options, context);
}

namespace {

// A results folder this run made for nothing: its first analysis failed
// before any cycle was published. What the run put there goes, and the
// folder with it when nothing else is in it; a folder that was there
// before the run is left as it is.
class FolderMadeForTheRun {
public:
  explicit FolderMadeForTheRun(const fs::path& folder) : folder_(folder) {
    std::error_code ec;
    existed_ = fs::symlink_status(folder, ec).type() != fs::file_type::not_found;
  }
  void Undo() const {
    std::error_code ec;
    if (existed_ || fs::exists(folder_ / "history.csv", ec)) return;
    fs::remove(folder_ / ".esoplate.lock", ec);
    fs::remove_all(folder_ / ".work", ec);
    fs::remove(folder_ / "paraview", ec);  // only when empty
    fs::remove(folder_, ec);                // only when empty
  }

private:
  fs::path folder_;
  bool existed_ = true;
};

int RunInFolder(const OptimizeSettings& settings, optimization::Method& method, std::ostream& out,
                std::ostream& progress, const RunContext& context);

}  // namespace

int Optimize(const OptimizeSettings& given, std::ostream& out, std::ostream& progress,
             const RunContext& context) {
  const std::unique_ptr<optimization::Method> method = MakeMethod(given);
  OptimizeSettings settings = given;
  if (settings.MaxCycles < 0) throw esoplate::Error("--max-cycles must be 0 or more");
  if (!settings.Program.empty()) analysis::CheckAnalysisProgram(settings.Program);
  // A problem that cannot run is refused before the results folder is made.
  {
    const model::Problem problem = ProblemOfSettings(settings);
    model::Grid grid;
    model::BuildGrid(problem, grid);
    CheckProblemRuns(settings, problem, grid, model::Design(problem));
    // The start design is read once, before the run may replace the file
    // (a run's own shells.csv), and checked against the problem.
    if (!settings.StartAlive && !settings.StartDesignFile.empty()) {
      // Read as if every shell were designable, so an alive void shell is
      // refused below rather than made soft.
      model::Problem open = problem;
      open.Roles.clear();
      const model::Design start = model::ReadDesignFile(settings.StartDesignFile, open);
      settings.StartAlive.emplace();
      for (int e = 1; e <= start.ShellCount(); ++e)
        if (start.Alive(e)) settings.StartAlive->push_back(e);
    }
    StartDesign(settings, problem, grid);
  }
  const FolderMadeForTheRun made(Resolve(settings, settings.Out));
  try {
    return RunInFolder(settings, *method, out, progress, context);
  } catch (...) {
    made.Undo();
    throw;
  }
}

namespace {

int RunInFolder(const OptimizeSettings& settings, optimization::Method& method, std::ostream& out,
                std::ostream& progress, const RunContext& context) {
  if (settings.Program.empty()) {
    analysis::InMemoryAnalyzer analyzer;
    return RunLoop(settings, method, analyzer, out, progress, context);
  }
  const fs::path outDir = Resolve(settings, settings.Out);
  const fs::path work = outDir / ".work";
  // Locked before .work is cleared: another run may be working there.
  esoplate::FolderLock lock = TakeRunFolder(outDir.string());
  // Never through a link: clearing it would empty whatever it points to.
  esoplate::RequireOwnFolder(work.string(), "The work folder");
  std::error_code ec;
  for (fs::directory_iterator it(work, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }

  analysis::ExternalAnalyzer analyzer(settings.Program, work.string());
  return Loop(settings, nullptr, method, analyzer, out, progress, context);
}

}  // namespace

}  // namespace run
