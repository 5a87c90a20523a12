#include "run/publish.h"

#include <charconv>
#include <chrono>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "base/files.h"
#include "display/palette.h"
#include "display/view.h"
#include "run/run_folder.h"

namespace run {

std::string Number(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

std::string HistoryCsv(const std::vector<display::HistoryRow>& rows) {
  std::ostringstream s;
  s << "cycle,rr,alive,fraction,max_stress,seconds,compliance,corner_contacts,islands,island_shells\n";
  s << std::setprecision(10);
  for (const auto& r : rows)
    s << r.Cycle << ',' << Number(r.RR) << ',' << r.Alive << ',' << r.Fraction << ',' << r.MaxStress
      << ',' << std::setprecision(4) << r.Seconds << std::setprecision(10) << ',' << r.Compliance << ','
      << r.CornerContacts << ',' << r.Islands << ',' << r.IslandShells << '\n';
  return s.str();
}

std::string ShellsCsv(const model::Grid& grid) {
  std::ostringstream s;
  s << "label,alive,mises,ratio\n" << std::setprecision(10);
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& sh = grid.Shells[size_t(e)];
    s << e << ',' << (sh.Alive ? 1 : 0) << ',' << sh.Mises << ',' << sh.Ratio << '\n';
  }
  return s.str();
}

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

Publisher::Publisher(std::string outDir, commands::Plate& plate, std::ostream& progress, Pictures pictures)
    : outDir_(std::move(outDir)), plate_(plate), progress_(progress), pictures_(pictures) {}

std::string Publisher::Path(const std::string& name) const { return esoplate::JoinPath(outDir_, name); }

void Publisher::Cycle(const display::HistoryRow& row) {
  const model::Grid& grid = plate_.Grid;
  // From the run's first cycle on, nothing of an earlier run may pass for its.
  if (history_.empty()) ClearEarlierRun(outDir_);
  if (pictures_ == Pictures::Every) {
    display::ClearView(plate_.View);
    display::DrawStressContour(plate_.View, grid, plate_.Palette, plate_.MisesMax);
    display::SavePngAtomically(plate_.View.Surface, Path(CycleName(row.Cycle)));
    esoplate::CopyFileAtomically(Path(CycleName(row.Cycle)), Path("final.png"));
  } else if (pictures_ == Pictures::Last) {
    lastAlive_.resize(size_t(grid.ShellCount) + 1);
    lastMises_.resize(size_t(grid.ShellCount) + 1);
    for (int e = 1; e <= grid.ShellCount; ++e) {
      lastAlive_[size_t(e)] = grid.Shells[size_t(e)].Alive;
      lastMises_[size_t(e)] = grid.Shells[size_t(e)].Mises;
    }
    lastMax_ = plate_.MisesMax;
  }
  esoplate::SaveTextAtomically(ShellsCsv(grid), Path("shells.csv"));
  esoplate::SaveTextAtomically(display::LayoutSvg(grid), Path("layout.svg"));
  history_.push_back(row);
  esoplate::SaveTextAtomically(HistoryCsv(history_), Path("history.csv"));
  // After a kill it must still be this run's, and never far behind: drawn
  // at the first cycle, then whenever the plots so far took at most a tenth
  // of the run (every cycle once a cycle takes ten times a plot), and by
  // Finish.
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  if (history_.size() == 1 || plotSeconds_ <= 0.1 * elapsed) DrawHistory();
  progress_ << ProgressLine(row) << std::endl;
}

void Publisher::DrawHistory() {
  const auto t0 = std::chrono::steady_clock::now();
  display::SavePngAtomically(display::PlotHistory(history_), Path("history.png"));
  plotSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  plotted_ = history_.size();
}

void Publisher::Finish(analysis::Analyzer& analyzer) {
  if (history_.empty()) return;
  if (plotted_ != history_.size()) DrawHistory();
  analyzer.SaveFiles(outDir_);
  if (pictures_ == Pictures::Last) {
    // Drawn from what was kept: the plate may hold a failed cycle by now.
    model::Grid grid = plate_.Grid;
    for (int e = 1; e <= grid.ShellCount; ++e) {
      grid.Shells[size_t(e)].Alive = lastAlive_[size_t(e)] != 0;
      grid.Shells[size_t(e)].Mises = lastMises_[size_t(e)];
    }
    display::ClearView(plate_.View);
    display::DrawStressContour(plate_.View, grid, plate_.Palette, lastMax_);
    display::SavePngAtomically(plate_.View.Surface, Path("final.png"));
  }
}

}  // namespace run
