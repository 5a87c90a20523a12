/*
 * Drives the repeated analyse-and-reject run and writes its outcome to the output folder after
 * each cycle. Optimize prepares the folders and the palette, then hands RunCycles a publishing
 * callback. RunCycles runs the window's commands, condenses each finished analysis into a history
 * row and passes it to that callback. Model, stresses and view are shared global state, so a row
 * must be evaluated before the contour is drawn and the shell table written. A stop flag, set by a
 * signal or by RequestStop, is looked at only between cycles.
 */
#include "batch/optimize.h"

#include <chrono>
#include <charconv>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <vector>

#include "analysis/launch.h"
#include "analysis/result_reader.h"
#include "analysis/script_writer.h"
#include "display/export.h"
#include "display/palette.h"
#include "display/view.h"
#include "model/convert.h"
#include "model/grid.h"
#include "optimization/compliance.h"
#include "optimization/rejection.h"

namespace batch {

namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void OnStopSignal(int) { stopRequested = 1; }

// Restores the previous handlers and working folder however the run ends.
class RunGuard {
public:
  // Must be constructed before the working folder changes, since it remembers the current one for
  // the destructor. SA_RESTART lets system calls that support it resume after the signal instead
  // of failing with EINTR.
  RunGuard() : folder_(fs::current_path()) {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &oldInt_);
    sigaction(SIGTERM, &sa, &oldTerm_);
    // A request left over from an earlier run would otherwise end this one right after cycle 0.
    stopRequested = 0;
  }
  ~RunGuard() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    // The error_code overload is used so that a folder that has vanished cannot throw out of the
    // destructor.
    std::error_code ec;
    fs::current_path(folder_, ec);
  }

private:
  fs::path folder_;
  struct sigaction oldInt_ {}, oldTerm_ {};
};

// Gives the shortest text that reads back as the same double, so 0.01 prints as 0.01. This matters
// because the reject ratio is handed to the commands as text.
std::string Number(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

// Copies a file over `to` through a temporary file and a rename, so `to` is
// always whole.
void Publish(const fs::path& from, const fs::path& to) {
  // The temporary file sits beside the target, which keeps the final rename within one folder.
  fs::path tmp = to;
  tmp += ".tmp";
  std::error_code ec;
  fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
  if (!ec && !analysis::ReplaceFile(tmp.string(), to.string()))
    ec = std::error_code(errno, std::generic_category());
  if (ec) {
    fs::remove(tmp);
    throw esoplate::Error("Cannot copy \"" + from.string() + "\" to \"" + to.string() + "\". " +
                          ec.message());
  }
}

// Reads the analysis just finished into the shells (alive flags stay those
// of the analysed script) and works out what the history needs.
void EvaluateResults(display::HistoryRow& row) {
  // The order matters: the stresses must be loaded before their range is found, and MisesMax must
  // be known before the ratios. A shell at 50 under a maximum of 200 gets 0.25; an unstressed
  // plate gets 0 everywhere instead of a division by zero.
  analysis::ReadStresses();
  optimization::FindStressRange();
  for (int e = 1; e <= model::ShellCount; ++e)
    model::Shells[e].Ratio =
        optimization::MisesMax > 0 ? model::Shells[e].Mises / optimization::MisesMax : 0;
  row.Alive = optimization::CountAlive();
  row.Fraction = double(row.Alive) / model::ShellCount;
  row.MaxStress = optimization::MisesMax;
  row.Compliance = optimization::Compliance();
}

std::string HistoryCsv(const std::vector<display::HistoryRow>& rows) {
  std::ostringstream s;
  s << "cycle,rr,alive,fraction,max_stress,seconds,compliance\n";
  s << std::setprecision(10);
  // Stream precision persists, so it is set back to 10 after the seconds, for the compliance and
  // the rows that follow.
  for (const auto& r : rows)
    s << r.Cycle << ',' << Number(r.RR) << ',' << r.Alive << ',' << r.Fraction << ',' << r.MaxStress
      << ',' << std::setprecision(4) << r.Seconds << std::setprecision(10) << ',' << r.Compliance << '\n';
  return s.str();
}

// Rejected shells are listed too, with alive 0, so the table has one row for each label from 1 to
// ShellCount.
std::string ShellsCsv() {
  std::ostringstream s;
  s << "label,alive,mises,ratio\n" << std::setprecision(10);
  for (int e = 1; e <= model::ShellCount; ++e) {
    const model::TShell& sh = model::Shells[e];
    s << e << ',' << (sh.Alive ? 1 : 0) << ',' << sh.Mises << ',' << sh.Ratio << '\n';
  }
  return s.str();
}

// Cycle 7 becomes cycle-007.png. The width is a minimum, so cycle 1000 keeps its four digits.
std::string CycleName(int cycle) {
  std::ostringstream s;
  s << "cycle-" << std::setw(3) << std::setfill('0') << cycle << ".png";
  return s.str();
}

// Cycle 0 (the full plate), then "Testing" cycles until a stop; `row` ends
// as the last good cycle and `reason` says why the run stopped.
void RunCycles(const OptimizeSettings& settings, commands::Fields& fields,
               const commands::Options& options, display::HistoryRow& row, std::string& reason,
               const std::function<void(const display::HistoryRow&)>& publishCycle) {
  auto elapsed = [](std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  // Cycle 0: the full plate.
  auto t0 = std::chrono::steady_clock::now();
  // Returns only after the analysis has ended, because options.RunAnalysis waits for it; the
  // results can therefore be read straight away.
  commands::GenModel(fields, options);
  row.Cycle = 0;
  EvaluateResults(row);
  row.Seconds = elapsed(t0);
  publishCycle(row);

  // Either target ends the run, and a value of 0 or below switches its test off. With 1000 shells
  // and a fraction of 0.5, 501 alive goes on and 500 stops.
  auto targetReached = [&]() -> std::string {
    if (settings.TargetFraction > 0 && row.Fraction <= settings.TargetFraction)
      return "reached the target of " + Number(100 * settings.TargetFraction) + " % alive";
    if (settings.TargetShells > 0 && row.Alive <= settings.TargetShells)
      return "reached the target of " + std::to_string(settings.TargetShells) + " alive shells";
    return "";
  };
  // Tested on the full plate as well, so a target it already meets ends the run without a single
  // Testing cycle.
  reason = targetReached();
  int steps = 0;  // RR = RR0 + steps * ER, counted to avoid drift
  int previousAlive = row.Alive;
  for (int cycle = 1; reason.empty() && !stopRequested; ++cycle) {
    // A limit of 0 leaves just cycle 0.
    if (cycle > settings.MaxCycles) {
      reason = "reached the cycle limit of " + std::to_string(settings.MaxCycles);
      break;
    }
    // Rounding to 12 decimals removes binary noise: 0.1 + 2 * 0.1 would otherwise give
    // 0.30000000000000004 instead of 0.3.
    const double rr = std::round((settings.RR0 + steps * settings.ER) * 1e12) / 1e12;
    if (rr > 1) {
      reason = "RR would exceed 1";
      break;
    }
    fields.RR = Number(rr);
    t0 = std::chrono::steady_clock::now();
    // Rejects shells by the previous cycle's stresses, still in the working folder, then analyses
    // the reduced plate. The cycles therefore depend on each other's files and cannot be skipped
    // or reordered.
    commands::Testing(fields, options);
    row = display::HistoryRow{};
    row.Cycle = cycle;
    row.RR = rr;
    EvaluateResults(row);
    row.Seconds = elapsed(t0);
    publishCycle(row);
    reason = targetReached();
    // A cycle that rejects no further shell is a steady state: raise RR.
    if (row.Alive >= previousAlive) ++steps;
    // With RR0 and ER at 0.01, counts of 900 and then 900 again raise the next ratio from 0.01 to
    // 0.02, while a drop to 880 keeps it.
    previousAlive = row.Alive;
  }
}

}  // namespace

// Takes effect only during a run, because RunGuard clears the flag when Optimize starts.
void RequestStop() { stopRequested = 1; }

void Optimize(const OptimizeSettings& settings, std::ostream& out, std::ostream& progress) {
  // Written as a negation so that NaN is refused too. With a rate of 0 the ratio could never rise
  // past a steady state.
  if (!(settings.ER > 0)) throw esoplate::Error("The evolution rate --er must be above 0");
  if (settings.MaxCycles < 0) throw esoplate::Error("--max-cycles must be 0 or more");
  analysis::CheckAnalysisProgram();

  // The user's palette when there is one, else a built-in ramp.
  try {
    display::LoadPalette();
  } catch (const esoplate::Error& e) {
    progress << e.what() << "; the pictures use the built-in palette" << std::endl;
    display::UseRampPalette();
  }

  // Made absolute before the working folder changes; a relative path would afterwards resolve
  // inside .work.
  const fs::path outDir = fs::absolute(settings.Out);
  const fs::path work = outDir / ".work";
  std::error_code ec;
  fs::create_directories(work, ec);
  if (ec) throw esoplate::Error("Cannot create the folder \"" + work.string() + "\". " + ec.message());
  // Clears an earlier run's leftovers, so its results cannot be taken for this run's.
  for (const auto& entry : fs::directory_iterator(work)) fs::remove(entry.path(), ec);

  RunGuard guard;
  fs::current_path(work);

  commands::Options options;
  // The analysis program's chatter would bury the progress lines; its
  // messages on failure still reach the terminal.
  options.RunAnalysis = [] { analysis::WaitForAnalysis(analysis::RunAnalysis(true, "analysis.log")); };
  options.KeepSupportsAndLoads = settings.Keep;
  // A copy, because the schedule overwrites RR in it each cycle.
  commands::Fields fields = settings.Fields;

  std::vector<display::HistoryRow> history;
  auto publishCycle = [&](const display::HistoryRow& row) {
    display::ClearView();
    display::DrawStressContour();
    const int files = analysis::ResultFileCount(model::ShellCount);
    Publish(work / analysis::ScriptFileName, outDir / analysis::ScriptFileName);
    for (int k = 0; k < files; ++k)
      Publish(work / analysis::ResultFileName(k), outDir / analysis::ResultFileName(k));
    // Result files of an earlier, larger plate would not belong to this one.
    for (int k = files; fs::exists(outDir / analysis::ResultFileName(k)); ++k)
      fs::remove(outDir / analysis::ResultFileName(k));
    display::SavePngAtomically(display::Surface, (outDir / CycleName(row.Cycle)).string());
    Publish(outDir / CycleName(row.Cycle), outDir / "final.png");
    analysis::SaveTextAtomically(ShellsCsv(), (outDir / "shells.csv").string());
    analysis::SaveTextAtomically(display::LayoutSvg(), (outDir / "layout.svg").string());
    // Added only after the cycle's other files are written, so a failure before this point leaves
    // the cycle out of the history and the error below names it as the failed one.
    history.push_back(row);
    analysis::SaveTextAtomically(HistoryCsv(history), (outDir / "history.csv").string());
    // A separate stream keeps the width and precision settings from sticking to the caller's
    // progress stream.
    std::ostringstream line;
    line << "cycle " << std::setw(3) << row.Cycle << "  RR " << std::setw(6) << Number(row.RR)
         << "  alive " << std::setw(7) << row.Alive << " (" << std::fixed << std::setprecision(1)
         << std::setw(5) << 100 * row.Fraction << " %)  largest stress " << std::setprecision(1)
         << row.MaxStress << "  compliance " << std::scientific << std::setprecision(4)
         << row.Compliance << "  " << std::fixed << std::setprecision(2) << row.Seconds << " s";
    progress << line.str() << std::endl;
  };
  // The plot is drawn once when the run ends, however it ends.
  const std::string plot = (outDir / "history.png").string();
  display::HistoryRow row;
  std::string reason;
  try {
    RunCycles(settings, fields, options, row, reason, publishCycle);
  } catch (const esoplate::Error& e) {
    // With no finished cycle there is nothing to plot or point to, so the original error passes on
    // unchanged.
    if (history.empty()) throw;
    display::SavePngAtomically(display::PlotHistory(history), plot);
    throw esoplate::Error("Cycle " + std::to_string(history.back().Cycle + 1) + " failed: " + e.what() +
                          ". The results of cycle " + std::to_string(history.back().Cycle) +
                          " are in " + outDir.string());
  }
  display::SavePngAtomically(display::PlotHistory(history), plot);
  // RunCycles gives a reason for every ending except the stop flag, so an empty one means an
  // interrupt.
  if (reason.empty()) reason = "stopped by an interrupt";
  out << "Stopped after cycle " << row.Cycle << ": " << reason << ". " << row.Alive << " of "
      << model::ShellCount << " shells alive. Results in " << outDir.string() << std::endl;
}

}  // namespace batch
