#include "run/optimize.h"

#include <chrono>
#include <cmath>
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
#include "model/problem.h"
#include "optimization/connectivity.h"
#include "optimization/rejection.h"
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

// "load point 3200" or "load points 3199 and 3200".
std::string LoadPoints(const std::vector<int>& labels) {
  std::string text = labels.size() == 1 ? "load point " : "load points ";
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) text += i + 1 == labels.size() ? " and " : ", ";
    text += std::to_string(labels[i]);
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
}

// The loop in a results folder the caller has taken (TakeRunFolder).
// `given`: the problem to solve; null: the settings'.
int Loop(const OptimizeSettings& settings, const model::Problem* given, optimization::Method& method,
         analysis::Analyzer& analyzer, std::ostream& out, std::ostream& progress, const RunContext& context) {
  StopToken& stop = context.Stop ? *context.Stop : NeverStop();
  if (settings.MaxCycles < 0) throw esoplate::Error("--max-cycles must be 0 or more");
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
  model::Design design(problem);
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
  const int designTarget = TargetCount(settings, roles.Design);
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
  try {
    // Cycle 0: the full plate.
    auto t0 = std::chrono::steady_clock::now();
    const analysis::Response* response = &analyse();
    evaluate(*response);
    row.Seconds = elapsed(t0);
    publisher.Cycle(row, response);
    if (method.EndsAtTarget()) reason = targetReached(row);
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
      // A graded design carries its load through material of any density.
      bool graded = false;
      for (int e = 1; e <= grid.ShellCount && !graded; ++e)
        graded = proposed.Density(e) > 0 && proposed.Density(e) < 1;
      if (!c.CutLoads.empty() && !graded) {
        cut = "Cycle " + std::to_string(cycle) + " would cut the load path between " + LoadPoints(c.CutLoads) +
              " and the supports; the last good design, cycle " + std::to_string(cycle - 1) + ", is in " +
              outDir.string();
        break;
      }
      design = std::move(proposed);
      show(design);
      response = &analyse();
      row = HistoryRow{};
      row.Cycle = cycle;
      row.RR = next.Step;
      evaluate(*response);
      row.Seconds = elapsed(t0);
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

int TargetCount(const OptimizeSettings& settings, int designShells) {
  int count = 0;
  // The largest count whose fraction is within the target; the small
  // allowance keeps 0.3 of 3200 at 960 whatever the rounding of 0.3.
  if (settings.TargetFraction > 0) count = int(std::floor(settings.TargetFraction * designShells + 1e-9));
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
  for (const optimization::OptionDescription& o : m->Options) {
    const std::string complaint = o.Check(settings.Options.at(o.Key));
    if (!complaint.empty()) throw esoplate::Error(complaint);
  }
  optimization::MethodContext context;
  context.Keep = settings.Keep;
  return m->Make(settings.Options, context);
}

int Optimize(const OptimizeSettings& settings, std::ostream& out, std::ostream& progress,
             const RunContext& context) {
  const std::unique_ptr<optimization::Method> method = MakeMethod(settings);
  if (settings.MaxCycles < 0) throw esoplate::Error("--max-cycles must be 0 or more");
  if (!settings.Program.empty()) analysis::CheckAnalysisProgram(settings.Program);
  // A problem that cannot run is refused before the results folder is made.
  {
    const model::Problem problem = ProblemOfSettings(settings);
    model::Grid grid;
    model::BuildGrid(problem, grid);
    CheckProblemRuns(settings, problem, grid, model::Design(problem));
    if (!settings.Program.empty() && problem.Cases.size() != 1)
      throw esoplate::Error("The analysis program takes one load case per script; this problem has " +
                            std::to_string(problem.Cases.size()) +
                            ". Analyse it in this process instead (leave out --analysis-program)");
  }
  if (settings.Program.empty()) {
    analysis::InMemoryAnalyzer analyzer;
    return RunLoop(settings, *method, analyzer, out, progress, context);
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
  return Loop(settings, nullptr, *method, analyzer, out, progress, context);
}

}  // namespace run
