#include "run/optimize.h"

#include <chrono>
#include <charconv>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <vector>

#include "analysis/result_reader.h"
#include "base/error.h"
#include "base/files.h"
#include "display/export.h"
#include "display/palette.h"
#include "display/view.h"
#include "optimization/compliance.h"
#include "optimization/eso.h"
#include "optimization/rejection.h"

namespace run {

namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void OnStopSignal(int) { stopRequested = 1; }

// Ctrl+C and SIGTERM during a run stop it after the running cycle; the
// previous handlers come back however the run ends.
class SignalGuard {
public:
  SignalGuard() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &oldInt_);
    sigaction(SIGTERM, &sa, &oldTerm_);
  }
  ~SignalGuard() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }

private:
  struct sigaction oldInt_ {}, oldTerm_ {};
};

std::string Number(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

std::string HistoryCsv(const std::vector<display::HistoryRow>& rows) {
  std::ostringstream s;
  s << "cycle,rr,alive,fraction,max_stress,seconds,compliance\n";
  s << std::setprecision(10);
  for (const auto& r : rows)
    s << r.Cycle << ',' << Number(r.RR) << ',' << r.Alive << ',' << r.Fraction << ',' << r.MaxStress
      << ',' << std::setprecision(4) << r.Seconds << std::setprecision(10) << ',' << r.Compliance << '\n';
  return s.str();
}

}  // namespace

std::string ShellsCsv(const model::Grid& grid) {
  std::ostringstream s;
  s << "label,alive,mises,ratio\n" << std::setprecision(10);
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& sh = grid.Shells[size_t(e)];
    s << e << ',' << (sh.Alive ? 1 : 0) << ',' << sh.Mises << ',' << sh.Ratio << '\n';
  }
  return s.str();
}

namespace {

std::string CycleName(int cycle) {
  std::ostringstream s;
  s << "cycle-" << std::setw(3) << std::setfill('0') << cycle << ".png";
  return s.str();
}

std::string ProgressLine(const display::HistoryRow& row) {
  std::ostringstream line;
  line << "cycle " << std::setw(3) << row.Cycle << "  RR " << std::setw(6) << Number(row.RR)
       << "  alive " << std::setw(7) << row.Alive << " (" << std::fixed << std::setprecision(1)
       << std::setw(5) << 100 * row.Fraction << " %)  largest stress " << std::setprecision(1)
       << row.MaxStress << "  compliance " << std::scientific << std::setprecision(4)
       << row.Compliance << "  " << std::fixed << std::setprecision(2) << row.Seconds << " s";
  return line.str();
}

// The analysed design's figures for the history; sets every shell's Ratio.
void Evaluate(commands::Plate& plate, display::HistoryRow& row) {
  model::Grid& grid = plate.Grid;
  plate.MisesMax = optimization::FindStressRange(grid);
  for (int e = 1; e <= grid.ShellCount; ++e)
    grid.Shells[size_t(e)].Ratio = plate.MisesMax > 0 ? grid.Shells[size_t(e)].Mises / plate.MisesMax : 0;
  row.Alive = optimization::CountAlive(grid);
  row.Fraction = double(row.Alive) / grid.ShellCount;
  row.MaxStress = plate.MisesMax;
  row.Compliance = optimization::Compliance(grid);
}

fs::path Resolve(const OptimizeSettings& settings, const std::string& path) {
  if (settings.Folder.empty()) return fs::absolute(path);
  return fs::path(settings.Folder) / path;
}

}  // namespace

void RequestStop() { stopRequested = 1; }

void RunLoop(const OptimizeSettings& settings, optimization::Method& method,
             analysis::Analyzer& analyzer, std::ostream& out, std::ostream& progress) {
  if (settings.MaxCycles < 0) throw esoplate::Error("--max-cycles must be 0 or more");
  const std::string folder = settings.Folder.empty() ? commands::CurrentFolder() : settings.Folder;

  commands::Plate plate;
  plate.Folder = folder;
  // The user's palette when there is one, else a built-in ramp.
  try {
    display::LoadPalette(plate.Palette, folder);
  } catch (const esoplate::Error& e) {
    progress << e.what() << "; the pictures use the built-in palette" << std::endl;
    display::UseRampPalette(plate.Palette);
  }
  const fs::path outDir = Resolve(settings, settings.Out);
  model::Grid& grid = plate.Grid;
  commands::BuildPlate(plate, settings.Fields);
  display::FitView(plate.View, grid);

  std::vector<display::HistoryRow> history;
  auto publish = [&](const display::HistoryRow& row) {
    display::ClearView(plate.View);
    display::DrawStressContour(plate.View, grid, plate.Palette, plate.MisesMax);
    analyzer.SaveFiles(outDir.string());
    display::SavePngAtomically(plate.View.Surface, (outDir / CycleName(row.Cycle)).string());
    esoplate::CopyFileAtomically((outDir / CycleName(row.Cycle)).string(), (outDir / "final.png").string());
    esoplate::SaveTextAtomically(ShellsCsv(grid), (outDir / "shells.csv").string());
    esoplate::SaveTextAtomically(display::LayoutSvg(grid), (outDir / "layout.svg").string());
    history.push_back(row);
    esoplate::SaveTextAtomically(HistoryCsv(history), (outDir / "history.csv").string());
    progress << ProgressLine(row) << std::endl;
  };
  auto elapsed = [](std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  auto targetReached = [&](const display::HistoryRow& row) -> std::string {
    if (settings.TargetFraction > 0 && row.Fraction <= settings.TargetFraction)
      return "reached the target of " + Number(100 * settings.TargetFraction) + " % alive";
    if (settings.TargetShells > 0 && row.Alive <= settings.TargetShells)
      return "reached the target of " + std::to_string(settings.TargetShells) + " alive shells";
    return "";
  };

  SignalGuard stopSignals;
  stopRequested = 0;
  display::HistoryRow row;
  std::string reason;
  const std::string plot = (outDir / "history.png").string();
  try {
    // Cycle 0: the full plate.
    auto t0 = std::chrono::steady_clock::now();
    analyzer.Analyze(grid, settings.Fields.Direction);
    Evaluate(plate, row);
    row.Seconds = elapsed(t0);
    publish(row);
    reason = targetReached(row);
    for (int cycle = 1; reason.empty() && !stopRequested; ++cycle) {
      if (cycle > settings.MaxCycles) {
        reason = "reached the cycle limit of " + std::to_string(settings.MaxCycles);
        break;
      }
      t0 = std::chrono::steady_clock::now();
      optimization::Decision next = method.Next({grid, plate.MisesMax, cycle - 1});
      if (!next.Stop.empty()) {
        reason = next.Stop;
        break;
      }
      for (int e = 1; e <= grid.ShellCount; ++e) grid.Shells[size_t(e)].Alive = next.Alive[size_t(e)] != 0;
      analyzer.Analyze(grid, settings.Fields.Direction);
      row = display::HistoryRow{};
      row.Cycle = cycle;
      row.RR = next.Step;
      Evaluate(plate, row);
      row.Seconds = elapsed(t0);
      publish(row);
      reason = targetReached(row);
    }
  } catch (const esoplate::Error& e) {
    if (history.empty()) throw;
    display::SavePngAtomically(display::PlotHistory(history), plot);
    throw esoplate::Error("Cycle " + std::to_string(history.back().Cycle + 1) + " failed: " + e.what() +
                          ". The results of cycle " + std::to_string(history.back().Cycle) +
                          " are in " + outDir.string());
  }
  // The plot is drawn once when the run ends, however it ends.
  display::SavePngAtomically(display::PlotHistory(history), plot);
  if (reason.empty()) reason = "stopped by an interrupt";
  out << "Stopped after cycle " << history.back().Cycle << ": " << reason << ". " << history.back().Alive
      << " of " << grid.ShellCount << " shells alive. Results in " << outDir.string() << std::endl;
}

void Optimize(const OptimizeSettings& settings, std::ostream& out, std::ostream& progress) {
  optimization::ClassicEso method(settings.RR0, settings.ER, settings.Keep);
  if (settings.MaxCycles < 0) throw esoplate::Error("--max-cycles must be 0 or more");
  analysis::CheckAnalysisProgram(settings.Program);

  const fs::path outDir = Resolve(settings, settings.Out);
  const fs::path work = outDir / ".work";
  std::error_code ec;
  fs::create_directories(work, ec);
  if (ec) throw esoplate::Error("Cannot create the folder \"" + work.string() + "\". " + ec.message());
  for (const auto& entry : fs::directory_iterator(work)) fs::remove(entry.path(), ec);

  analysis::ExternalAnalyzer analyzer(settings.Program, work.string());
  RunLoop(settings, method, analyzer, out, progress);
}

}  // namespace run
