#include "run/publish.h"

#include <charconv>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "base/files.h"
#include "display/palette.h"
#include "display/view.h"

namespace run {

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

Publisher::Publisher(std::string outDir, commands::Plate& plate, std::ostream& progress)
    : outDir_(std::move(outDir)), plate_(plate), progress_(progress) {}

std::string Publisher::Path(const std::string& name) const { return esoplate::JoinPath(outDir_, name); }

void Publisher::Cycle(const display::HistoryRow& row, analysis::Analyzer& analyzer) {
  const model::Grid& grid = plate_.Grid;
  display::ClearView(plate_.View);
  display::DrawStressContour(plate_.View, grid, plate_.Palette, plate_.MisesMax);
  analyzer.SaveFiles(outDir_);
  display::SavePngAtomically(plate_.View.Surface, Path(CycleName(row.Cycle)));
  esoplate::CopyFileAtomically(Path(CycleName(row.Cycle)), Path("final.png"));
  esoplate::SaveTextAtomically(ShellsCsv(grid), Path("shells.csv"));
  esoplate::SaveTextAtomically(display::LayoutSvg(grid), Path("layout.svg"));
  history_.push_back(row);
  esoplate::SaveTextAtomically(HistoryCsv(history_), Path("history.csv"));
  // Drawn every cycle: after a kill or a failure it must still be this run's.
  Finish();
  progress_ << ProgressLine(row) << std::endl;
}

void Publisher::Finish() { display::SavePngAtomically(display::PlotHistory(history_), Path("history.png")); }

}  // namespace run
