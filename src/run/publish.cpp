#include "run/publish.h"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <future>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "base/error.h"
#include "base/files.h"
#include "display/legend.h"
#include "display/outline.h"
#include "display/palette.h"
#include "display/view.h"
#include "optimization/connectivity.h"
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
  // Written every cycle for every shell: number conversions without a
  // stream (the same text as a stream at precision 10 gives).
  std::string s = "label,alive,mises,ratio\n";
  s.reserve(s.size() + 48 * size_t(grid.ShellCount));
  char buf[96];
  char* const end = buf + sizeof buf;
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& sh = grid.Shells[size_t(e)];
    char* p = std::to_chars(buf, end, e).ptr;
    *p++ = ',';
    *p++ = sh.Alive ? '1' : '0';
    *p++ = ',';
    p = std::to_chars(p, end, sh.Mises, std::chars_format::general, 10).ptr;
    *p++ = ',';
    p = std::to_chars(p, end, sh.Ratio, std::chars_format::general, 10).ptr;
    *p++ = '\n';
    s.append(buf, p);
  }
  return s;
}

std::string CycleName(int cycle) {
  std::ostringstream s;
  s << "cycle-" << std::setw(3) << std::setfill('0') << cycle << ".png";
  return s.str();
}

std::vector<std::string> CycleCaption(const display::HistoryRow& row, int shellCount, const std::string& stepName) {
  std::ostringstream alive;
  alive << std::fixed << std::setprecision(1) << 100 * row.Fraction << " % alive";
  std::vector<std::string> lines = {"Cycle " + std::to_string(row.Cycle)};
  // Cycle 0 is the full plate: no step taken yet.
  if (row.Cycle > 0) lines.push_back(stepName + " " + Number(row.RR));
  lines.push_back(alive.str());
  lines.push_back(std::string("(") + std::to_string(row.Alive) + " of " + std::to_string(shellCount) + " shells)");
  return lines;
}

ParaViewSeries ParaViewSeriesFromText(const std::string& text) {
  if (text == "every") return ParaViewSeries::Every;
  if (text == "last") return ParaViewSeries::Last;
  if (text == "none") return ParaViewSeries::None;
  throw esoplate::Error("--paraview takes every, last or none, not '" + text + "'");
}

std::string ParaViewSeriesText(ParaViewSeries series) {
  switch (series) {
    case ParaViewSeries::Every: return "every";
    case ParaViewSeries::Last: return "last";
    case ParaViewSeries::None: return "none";
  }
  return "every";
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

Publisher::Publisher(std::string outDir, commands::Plate& plate, std::ostream& progress, Pictures pictures,
                     ParaViewSeries series)
    : outDir_(std::move(outDir)), plate_(plate), progress_(progress), pictures_(pictures), series_(series) {
  if (series_ == ParaViewSeries::None) return;
  std::error_code ec;
  std::filesystem::create_directories(Path("paraview"), ec);
  if (ec) throw esoplate::Error("Cannot create the folder \"" + Path("paraview") + "\". " + ec.message());
}

void Publisher::ClearEarlierExports() {
  // An earlier run's series would mix with this one's, its outline pass for this one's.
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path series = Path("paraview");
  if (fs::is_directory(series, ec))
    for (const auto& entry : fs::directory_iterator(series, ec))
      if (entry.path().extension() == ".vtu" && IsCycleFileName(entry.path().filename().string()))
        fs::remove(entry.path(), ec);
  for (const char* name : {"history.pvd", "outline.dxf", "outline.svg", "outline-stepped.dxf", "outline-stepped.svg"})
    fs::remove(Path(name), ec);
}

std::string Publisher::Path(const std::string& name) const { return esoplate::JoinPath(outDir_, name); }

void Publisher::Cycle(const display::HistoryRow& row, const analysis::Response* response,
                      std::span<const double> sensitivity) {
  const model::Grid& grid = plate_.Grid;
  // From the run's first cycle on, nothing of an earlier run may pass for its.
  if (history_.empty()) {
    ClearEarlierRun(outDir_);
    ClearEarlierExports();
  }
  // The series and the layout only read the grid: they are written on a
  // second thread beside the picture and shells.csv, which halves the time a
  // large plate waits for its files.
  // Once the method has handed over its values, a cycle's series file
  // waits for them (Sensitivity) instead of being written twice.
  const bool wait = methodValues_ && sensitivity.empty() && series_ != ParaViewSeries::None;
  auto beside = std::async(std::launch::async, [&] {
    {
      PhaseTimer t(phases_, Phase::Layout);
      esoplate::SaveTextAtomically(display::LayoutSvg(grid), Path("layout.svg"));
    }
    PhaseTimer t(phases_, Phase::Series);
    if (!wait) WriteSeries(row, response, sensitivity);
  });
  if (pictures_ == Pictures::Every) {
    PhaseTimer render(phases_, Phase::Render);
    display::ClearView(plate_.View);
    display::DrawStressContour(plate_.View, grid, plate_.Palette, plate_.MisesMax);
    const QImage picture = display::AnnotatedPicture(plate_.View.Surface, plate_.Palette, plate_.MisesMax,
                                                     CycleCaption(row, grid.ShellCount, stepName_));
    render.Stop();
    PhaseTimer encode(phases_, Phase::Encode);
    const QByteArray png = display::PngBytes(picture);
    encode.Stop();
    PhaseTimer files(phases_, Phase::PictureFiles);
    display::SavePngBytesAtomically(png, Path(CycleName(row.Cycle)));
    esoplate::CopyFileAtomically(Path(CycleName(row.Cycle)), Path("final.png"));
  } else if (pictures_ == Pictures::Last) {
    lastMises_.resize(size_t(grid.ShellCount) + 1);
    for (int e = 1; e <= grid.ShellCount; ++e) lastMises_[size_t(e)] = grid.Shells[size_t(e)].Mises;
    lastMax_ = plate_.MisesMax;
  }
  lastAlive_.resize(size_t(grid.ShellCount) + 1);
  for (int e = 1; e <= grid.ShellCount; ++e) lastAlive_[size_t(e)] = grid.Shells[size_t(e)].Alive;
  {
    PhaseTimer t(phases_, Phase::ShellsCsv);
    esoplate::SaveTextAtomically(ShellsCsv(grid), Path("shells.csv"));
  }
  {
    PhaseTimer t(phases_, Phase::Waiting);
    beside.get();
  }
  lastResponse_ = response;
  seriesWaiting_ = wait;
  history_.push_back(row);
  {
    PhaseTimer t(phases_, Phase::HistoryCsv);
    esoplate::SaveTextAtomically(HistoryCsv(history_), Path("history.csv"));
  }
  // After a kill it must still be this run's, and never far behind: drawn
  // at the first cycle, then whenever the plots so far took at most a tenth
  // of the run (every cycle once a cycle takes ten times a plot), and by
  // Finish.
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  if (history_.size() == 1 || plotSeconds_ <= 0.1 * elapsed) DrawHistory();
  PhaseTimer t(phases_, Phase::Progress);
  progress_ << ProgressLine(row) << std::endl;
}

std::string Publisher::SeriesFile(int cycle) const {
  const std::string name = CycleName(cycle);
  return "paraview/" + name.substr(0, name.size() - 4) + ".vtu";
}

void Publisher::Sensitivity(std::span<const double> values) {
  if (series_ == ParaViewSeries::None || history_.empty()) return;
  PhaseTimer t(phases_, Phase::Series);
  methodValues_ = true;
  if (seriesWaiting_) {
    seriesWaiting_ = false;
    WriteSeries(history_.back(), lastResponse_, values);
    return;
  }
  // Written already, before the method was known to have values.
  display::VtkFields fields;
  fields.Cycle = history_.back().Cycle;
  fields.Sensitivity = values;
  if (lastResponse_) fields.Displacements = lastResponse_->Displacements;
  display::SaveVtu(Path(SeriesFile(fields.Cycle)), plate_.Grid, fields);
}

void Publisher::WriteSeries(const display::HistoryRow& row, const analysis::Response* response,
                            std::span<const double> sensitivity) {
  if (series_ == ParaViewSeries::None) return;
  display::VtkFields fields;
  fields.Cycle = row.Cycle;
  fields.Sensitivity = sensitivity;
  if (response) fields.Displacements = response->Displacements;
  const std::string name = SeriesFile(row.Cycle);
  display::SaveVtu(Path(name), plate_.Grid, fields);
  if (series_ == ParaViewSeries::Last) {
    std::error_code ec;
    for (const auto& old : seriesFiles_)
      if (old.File != name) std::filesystem::remove(Path(old.File), ec);
    seriesFiles_.clear();
  }
  seriesFiles_.push_back({row.Cycle, name});
  esoplate::SaveTextAtomically(display::PvdDocument(seriesFiles_), Path("history.pvd"));
}

void Publisher::WriteOutline() {
  const model::Grid& grid = plate_.Grid;
  const double width = grid.Nodes[size_t(grid.NodeCount)].X - grid.Nodes[1].X;
  const double height = grid.Nodes[size_t(grid.NodeCount)].Z - grid.Nodes[1].Z;
  const std::string plate = std::to_string(grid.Nx) + " x " + std::to_string(grid.Ny) + " plate";
  const display::Outline smooth = display::SmoothOutline(grid, lastAlive_);
  const display::Outline stepped = display::SteppedOutline(grid, lastAlive_);
  esoplate::SaveTextAtomically(display::OutlineDxf(smooth), Path("outline.dxf"));
  esoplate::SaveTextAtomically(display::OutlineSvg(smooth, width, height, "Smoothed outline of the " + plate),
                               Path("outline.svg"));
  esoplate::SaveTextAtomically(display::OutlineDxf(stepped), Path("outline-stepped.dxf"));
  esoplate::SaveTextAtomically(display::OutlineSvg(stepped, width, height, "Outline of the " + plate),
                               Path("outline-stepped.svg"));

  int boundaries = 0, holes = 0;
  for (const auto& loop : stepped.Loops) (display::LoopArea(loop) > 0 ? boundaries : holes) += 1;
  const optimization::Connectivity defects = optimization::Inspect(grid, lastAlive_);
  auto count = [](int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string note = "The outline has " + count(boundaries, "boundary", "boundaries") + " and " +
                     count(holes, "hole", "holes");
  if (defects.Islands == 0 && defects.CornerContacts == 0) {
    note += ".";
  } else {
    note += "; it cannot carry";
    if (defects.Islands > 0)
      note += std::string(" ") + count(defects.Islands, "island", "islands") + " (" +
              count(defects.IslandShells, "shell", "shells") + " joined to no support)";
    if (defects.Islands > 0 && defects.CornerContacts > 0) note += " and";
    if (defects.CornerContacts > 0)
      note += std::string(" ") + count(defects.CornerContacts, "corner-only contact", "corner-only contacts");
    note += ".";
  }
  outlineNote_ = note;
}

void Publisher::DrawHistory() {
  const auto t0 = std::chrono::steady_clock::now();
  display::SavePngAtomically(display::PlotHistory(history_), Path("history.png"));
  const auto took = std::chrono::steady_clock::now() - t0;
  plotSeconds_ += std::chrono::duration<double>(took).count();
  phases_.Add(Phase::HistoryPlot, took);
  plotted_ = history_.size();
}

void Publisher::Finish(analysis::Analyzer& analyzer) {
  if (history_.empty()) return;
  PhaseTimer t(phases_, Phase::Finish);
  if (seriesWaiting_) {
    // The last cycle's file, without the method's values: written while the
    // plate still holds that cycle, which it does unless a later one failed.
    seriesWaiting_ = false;
    const model::Grid& grid = plate_.Grid;
    bool same = true;
    for (int e = 1; same && e <= grid.ShellCount; ++e) same = grid.Shells[size_t(e)].Alive == (lastAlive_[size_t(e)] != 0);
    if (same) WriteSeries(history_.back(), lastResponse_, {});
  }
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
    display::SavePngAtomically(display::AnnotatedPicture(plate_.View.Surface, plate_.Palette, lastMax_,
                                                         CycleCaption(history_.back(), grid.ShellCount, stepName_)),
                               Path("final.png"));
  }
  WriteOutline();
}

}  // namespace run
