#include "run/publish.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <filesystem>
#include <mutex>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <utility>

#include "base/error.h"
#include "base/files.h"
#include "display/legend.h"
#include "base/text.h"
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

namespace {

constexpr std::string_view HistoryHeader =
    "cycle,rr,alive,fraction,max_stress,seconds,compliance,corner_contacts,islands,island_shells";

// The header, with a column per load case when there are several.
std::string HistoryHeaderOf(size_t cases) {
  std::string s(HistoryHeader);
  if (cases > 1)
    for (size_t k = 1; k <= cases; ++k) s += ",compliance_" + std::to_string(k);
  return s + "\n";
}

// ",v" for each value, as a stream at precision 10 writes it.
void AppendValues(std::string& s, std::span<const double> values) {
  char buf[32];
  for (double v : values) {
    buf[0] = ',';
    char* p = std::to_chars(buf + 1, buf + sizeof buf, v, std::chars_format::general, 10).ptr;
    s.append(buf, p);
  }
}

// One row of history.csv: the text a stream at precision 10 gives (4 for the
// seconds), without a stream.
void AppendHistoryRow(std::string& s, const HistoryRow& r) {
  char buf[256];
  char* const end = buf + sizeof buf;
  char* p = std::to_chars(buf, end, r.Cycle).ptr;
  *p++ = ',';
  p = std::to_chars(p, end, r.RR).ptr;
  *p++ = ',';
  p = std::to_chars(p, end, r.Alive).ptr;
  for (double v : {r.Fraction, r.MaxStress}) {
    *p++ = ',';
    p = std::to_chars(p, end, v, std::chars_format::general, 10).ptr;
  }
  *p++ = ',';
  p = std::to_chars(p, end, r.Seconds, std::chars_format::general, 4).ptr;
  *p++ = ',';
  p = std::to_chars(p, end, r.Compliance, std::chars_format::general, 10).ptr;
  for (int v : {r.CornerContacts, r.Islands, r.IslandShells}) {
    *p++ = ',';
    p = std::to_chars(p, end, v).ptr;
  }
  s.append(buf, p);
  AppendValues(s, r.CaseCompliances);
  s += '\n';
}

}  // namespace

std::string HistoryCsv(const std::vector<HistoryRow>& rows) {
  std::string s = HistoryHeaderOf(rows.empty() ? 0 : rows.front().CaseCompliances.size());
  for (const auto& r : rows) AppendHistoryRow(s, r);
  return s;
}

QImage PlotHistory(const std::vector<HistoryRow>& rows) {
  display::HistoryCurves curves;
  for (const HistoryRow& r : rows) {
    curves.Cycles.push_back(r.Cycle);
    curves.Fractions.push_back(r.Fraction);
    curves.MaxStresses.push_back(r.MaxStress);
    curves.Compliances.push_back(r.Compliance);
  }
  return display::PlotHistory(curves);
}

std::string ShellsCsv(const model::Grid& grid, std::span<const std::vector<double>> caseMises) {
  // Written every cycle for every shell: number conversions without a
  // stream (the same text as a stream at precision 10 gives), straight into
  // room for the longest row, which is cut off after.
  std::string s = "label,alive,mises,ratio";
  if (caseMises.size() > 1)
    for (size_t k = 1; k <= caseMises.size(); ++k) s += ",mises_" + std::to_string(k);
  s += '\n';
  const size_t cases = caseMises.size() > 1 ? caseMises.size() : 0;
  for (const std::vector<double>& m : caseMises.first(cases))
    if (m.size() != size_t(grid.ShellCount) + 1) throw esoplate::Error("A load case's stresses do not fit the plate");
  const size_t Longest = 64 + 18 * cases;  // 11 + 3 + 2 x 17 + 2, and 1 + 17 a case
  const size_t at = s.size();
  s.resize(at + Longest * size_t(grid.ShellCount));
  char* p = s.data() + at;
  for (int e = 1; e <= grid.ShellCount; ++e) {
    char* const end = p + Longest;
    const model::TShell& sh = grid.Shells[size_t(e)];
    p = std::to_chars(p, end, e).ptr;
    *p++ = ',';
    *p++ = sh.Alive ? '1' : '0';
    *p++ = ',';
    p = std::to_chars(p, end, sh.Mises, std::chars_format::general, 10).ptr;
    *p++ = ',';
    p = std::to_chars(p, end, sh.Ratio, std::chars_format::general, 10).ptr;
    for (size_t k = 0; k < cases; ++k) {
      *p++ = ',';
      p = std::to_chars(p, end, caseMises[k][size_t(e)], std::chars_format::general, 10).ptr;
    }
    *p++ = '\n';
  }
  s.resize(size_t(p - s.data()));
  return s;
}

std::string CycleName(int cycle) {
  std::ostringstream s;
  s << "cycle-" << std::setw(3) << std::setfill('0') << cycle << ".png";
  return s.str();
}

std::vector<std::string> CycleCaption(const HistoryRow& row, int shellCount, const std::string& stepName) {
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
  throw esoplate::Error("--paraview takes every, last or none, not " + esoplate::Quoted(text));
}

std::string ParaViewSeriesText(ParaViewSeries series) {
  switch (series) {
    case ParaViewSeries::Every: return "every";
    case ParaViewSeries::Last: return "last";
    case ParaViewSeries::None: return "none";
  }
  return "every";
}

std::string ProgressLine(const HistoryRow& row, const std::string& stepName) {
  std::ostringstream line;
  line << "cycle " << std::setw(3) << row.Cycle << "  " << stepName << " " << std::setw(6) << Number(row.RR)
       << "  alive " << std::setw(7) << row.Alive << " (" << std::fixed << std::setprecision(1)
       << std::setw(5) << 100 * row.Fraction << " %)  largest stress " << std::setprecision(1)
       << row.MaxStress << "  compliance " << std::scientific << std::setprecision(4)
       << row.Compliance << "  " << std::fixed << std::setprecision(2) << row.Seconds << " s";
  return line.str();
}

// A published cycle as the second thread writes it.
struct Publisher::Frame {
  HistoryRow Row;
  double MisesMax = 0;
  std::vector<char> Alive;                                   // by label
  std::vector<double> Mises, Ratio, Displacements;          // by label; no displacements: empty
  std::vector<std::vector<double>> CaseMises;               // each case's, by label; one case: empty
};

// Frames the second thread is done with: the next cycles reuse their arrays.
struct Publisher::Pool {
  std::mutex Mutex;
  std::vector<std::unique_ptr<Frame>> Free;
};

namespace {

class Steady final : public Clock {
public:
  double Now() const override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
};

class Thrifty final : public PlotCadence {
public:
  bool Due(double plotSeconds, double runSeconds) const override { return plotSeconds <= 0.03 * runSeconds; }
};

class Always final : public PlotCadence {
public:
  bool Due(double, double) const override { return true; }
};

}  // namespace

const Clock& SteadyClock() {
  static const Steady clock;
  return clock;
}

const PlotCadence& ThriftyPlots() {
  static const Thrifty cadence;
  return cadence;
}

const PlotCadence& EveryCyclePlots() {
  static const Always cadence;
  return cadence;
}

Publisher::Publisher(std::string outDir, commands::Plate& plate, std::ostream& progress, Pictures pictures,
                     ParaViewSeries series, const Clock& clock, const PlotCadence& plots)
    : outDir_(std::move(outDir)),
      plate_(plate),
      progress_(progress),
      pictures_(pictures),
      series_(series),
      clock_(&clock),
      plots_(&plots),
      start_(clock.Now()),
      pool_(std::make_shared<Pool>()),
      background_(2) {
  if (series_ == ParaViewSeries::None) return;
  // Never through a link: the series would land wherever it points.
  esoplate::RequireOwnFolder(Path("paraview"), "The ParaView folder");
}

Publisher::~Publisher() = default;

void Publisher::ClearEarlierExports() {
  // An earlier run's series would mix with this one's, its outline pass for this one's.
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path series = Path("paraview");
  if (fs::symlink_status(series, ec).type() == fs::file_type::directory)
    for (const auto& entry : fs::directory_iterator(series, ec))
      if (const std::string name = WithoutTemporarySuffix(entry.path().filename().string());
          fs::path(name).extension() == ".vtu" && IsCycleFileName(name) &&
          entry.symlink_status(ec).type() != fs::file_type::directory)
        fs::remove(entry.path(), ec);
  for (const char* name : {"history.pvd", "outline.dxf", "outline.svg", "outline-stepped.dxf", "outline-stepped.svg"})
    fs::remove(Path(name), ec);
  // An earlier run's pictures of its load cases, which this run may not have.
  for (const auto& entry : fs::directory_iterator(outDir_.empty() ? "." : outDir_, ec)) {
    const std::string name = entry.path().filename().string();
    const bool casePicture = name.starts_with("final-case") && name.ends_with(".png") && name.size() > 14 &&
                             std::all_of(name.begin() + 10, name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
    if (casePicture && entry.symlink_status(ec).type() == fs::file_type::regular) fs::remove(entry.path(), ec);
  }
}

std::string CasePictureName(size_t k) { return "final-case" + std::to_string(k + 1) + ".png"; }

std::string Publisher::Path(const std::string& name) const { return esoplate::JoinPath(outDir_, name); }

Publisher::FramePtr Publisher::Snapshot(const HistoryRow& row, const analysis::Response* response) {
  std::unique_ptr<Frame> f;
  {
    std::lock_guard lock(pool_->Mutex);
    if (!pool_->Free.empty()) {
      f = std::move(pool_->Free.back());
      pool_->Free.pop_back();
    }
  }
  if (!f) f = std::make_unique<Frame>();
  const model::Grid& grid = plate_.Grid;
  const size_t n = size_t(grid.ShellCount) + 1;
  f->Row = row;
  f->MisesMax = plate_.MisesMax;
  f->Alive.resize(n);
  f->Mises.resize(n);
  f->Ratio.resize(n);
  for (size_t e = 1; e < n; ++e) {
    const model::TShell& s = grid.Shells[e];
    f->Alive[e] = s.Alive;
    f->Mises[e] = s.Mises;
    f->Ratio[e] = s.Ratio;
  }
  const size_t cases = response && response->Cases.size() > 1 ? response->Cases.size() : 0;
  f->CaseMises.resize(cases);
  for (size_t c = 0; c < cases; ++c) f->CaseMises[c].assign(response->Cases[c].Mises.begin(), response->Cases[c].Mises.end());
  if (response && series_ != ParaViewSeries::None)
    f->Displacements.assign(response->Displacements.begin(), response->Displacements.end());
  else
    f->Displacements.clear();
  return FramePtr(f.release(), [pool = pool_](const Frame* done) {
    std::lock_guard lock(pool->Mutex);
    pool->Free.emplace_back(const_cast<Frame*>(done));
  });
}

void Publisher::Cycle(const HistoryRow& row, const analysis::Response* response,
                      std::span<const double> sensitivity) {
  // From the run's first cycle on, nothing of an earlier run may pass for its.
  if (history_.empty()) {
    ClearEarlierRun(outDir_);
    ClearEarlierExports();
    if (!study_.empty()) esoplate::SaveTextAtomically(study_, Path("study.json"));
    // The second thread's own copies; it is idle until the first job.
    grid_ = plate_.Grid;
    view_ = plate_.View;
    view_.Surface = plate_.View.Surface.copy();
    palette_ = plate_.Palette;
  }
  // Once the method has handed over its values, a cycle's series file
  // waits for them (Sensitivity) instead of being written twice.
  const bool wait = methodValues_ && sensitivity.empty() && series_ != ParaViewSeries::None;
  PhaseTimer copying(phases_, Phase::Snapshot);
  const FramePtr frame = Snapshot(row, response);
  std::shared_ptr<const std::vector<double>> values;
  if (!wait && !sensitivity.empty())
    values = std::make_shared<const std::vector<double>>(sensitivity.begin(), sensitivity.end());
  copying.Stop();
  // An earlier cycle's file that failed is told after this cycle is
  // published too: the run's last cycle is then this one, whose script and
  // results the analyzer holds and the end of the run saves.
  std::exception_ptr earlier;
  // history.csv follows the cycle's data files (after its series file, when
  // that waits for the method's values): it never lists a cycle whose
  // shells.csv or series file is not there.
  AppendHistoryRow(historyCsv_, row);
  auto historyText = std::make_shared<const std::string>(HistoryHeaderOf(row.CaseCompliances.size()) + historyCsv_);
  pendingHistory_ = wait ? historyText : nullptr;
  {
    PhaseTimer t(phases_, Phase::Waiting);
    auto job = [this, frame, values, series = !wait && series_ != ParaViewSeries::None,
                history = wait ? nullptr : historyText] {
      WriteFrame(*frame, series, values ? std::span<const double>(*values) : std::span<const double>(),
                 history.get());
    };
    try {
      background_.Post(job);
    } catch (...) {
      earlier = std::current_exception();
      writingFailed_ = true;
      background_.Post(job);
    }
  }
  last_ = frame;
  seriesWaiting_ = wait;
  history_.push_back(row);
  if (earlier) std::rethrow_exception(earlier);
  // After a kill it must still be this run's, and never far behind: drawn
  // at the first cycle, then as the cadence says, and by Finish.
  if (history_.size() == 1 || plots_->Due(plotSeconds_, clock_->Now() - start_)) DrawHistory();
  PhaseTimer t(phases_, Phase::Progress);
  progress_ << ProgressLine(row, stepName_) << std::endl;
}

void Publisher::Apply(const Frame& frame) {
  for (int e = 1; e <= grid_.ShellCount; ++e) {
    model::TShell& s = grid_.Shells[size_t(e)];
    s.Alive = frame.Alive[size_t(e)] != 0;
    s.Mises = frame.Mises[size_t(e)];
    s.Ratio = frame.Ratio[size_t(e)];
  }
}

void Publisher::WriteHistoryCsv(const std::string& text) {
  PhaseTimer t(phases_, Phase::HistoryCsv);
  esoplate::SaveTextAtomically(text, Path("history.csv"));
}

void Publisher::WriteFrame(const Frame& frame, bool series, std::span<const double> sensitivity,
                           const std::string* history) {
  Apply(frame);
  // Each file on its own: one that cannot be written keeps none of the others back.
  std::exception_ptr first;
  auto attempt = [&first](auto&& write) {
    try {
      write();
      return true;
    } catch (...) {
      if (!first) first = std::current_exception();
      return false;
    }
  };
  bool dataFailed = !attempt([&] {
    PhaseTimer t(phases_, Phase::Layout);
    if (!layout_) layout_ = std::make_unique<display::LayoutWriter>(grid_);
    esoplate::SaveTextAtomically(layout_->Text(grid_), Path("layout.svg"));
  });
  if (pictures_ == Pictures::Every) attempt([&] { WritePicture(frame, true); });
  dataFailed |= !attempt([&] {
    PhaseTimer t(phases_, Phase::ShellsCsv);
    esoplate::SaveTextAtomically(ShellsCsv(grid_, frame.CaseMises), Path("shells.csv"));
  });
  if (series) dataFailed |= !attempt([&] { WriteSeries(frame, sensitivity); });
  // Only a picture may be missing: it describes no data the history lists.
  if (history && !dataFailed) attempt([&] { WriteHistoryCsv(*history); });
  if (first) std::rethrow_exception(first);
}

void Publisher::WriteCasePictures(const Frame& frame) {
  // Each case's own contour, to its own largest stress: final.png shows
  // the envelope, whose scale the governing case sets.
  for (size_t k = 0; k < frame.CaseMises.size(); ++k) {
    PhaseTimer render(phases_, Phase::Render);
    Apply(frame);
    const std::vector<double>& mises = frame.CaseMises[k];
    double largest = 0;
    for (int e = 1; e <= grid_.ShellCount; ++e) largest = std::max(largest, mises[size_t(e)]);
    for (int e = 1; e <= grid_.ShellCount; ++e) {
      model::TShell& s = grid_.Shells[size_t(e)];
      s.Mises = mises[size_t(e)];
      s.Ratio = largest > 0 ? s.Mises / largest : 0;
    }
    display::ClearView(view_);
    display::DrawStressContour(view_, grid_, palette_, largest);
    std::vector<std::string> caption = CycleCaption(frame.Row, grid_.ShellCount, stepName_);
    if (!caption.empty()) caption.front() += ", load case " + std::to_string(k + 1);
    const QImage picture = display::AnnotatedPicture(view_.Surface, palette_, largest, caption);
    render.Stop();
    PhaseTimer files(phases_, Phase::PictureFiles);
    display::SavePngBytesAtomically(display::PngBytes(picture), Path(CasePictureName(k)));
  }
  Apply(frame);
}

void Publisher::WritePicture(const Frame& frame, bool cycleFile) {
  PhaseTimer render(phases_, Phase::Render);
  display::ClearView(view_);
  display::DrawStressContour(view_, grid_, palette_, frame.MisesMax);
  const QImage picture = display::AnnotatedPicture(view_.Surface, palette_, frame.MisesMax,
                                                   CycleCaption(frame.Row, grid_.ShellCount, stepName_));
  render.Stop();
  PhaseTimer encode(phases_, Phase::Encode);
  const QByteArray png = display::PngBytes(picture);
  encode.Stop();
  PhaseTimer files(phases_, Phase::PictureFiles);
  if (cycleFile) display::SavePngBytesAtomically(png, Path(CycleName(frame.Row.Cycle)));
  display::SavePngBytesAtomically(png, Path("final.png"));
}

std::string Publisher::SeriesFile(int cycle) const {
  const std::string name = CycleName(cycle);
  return "paraview/" + name.substr(0, name.size() - 4) + ".vtu";
}

void Publisher::Sensitivity(std::span<const double> values) {
  if (series_ == ParaViewSeries::None || history_.empty()) return;
  methodValues_ = true;
  // The last cycle's file waits for them, or it was written before the
  // method was known to have values and is written again.
  seriesWaiting_ = false;
  auto copy = std::make_shared<const std::vector<double>>(values.begin(), values.end());
  PhaseTimer t(phases_, Phase::Waiting);
  background_.Post([this, frame = last_, copy, history = std::exchange(pendingHistory_, nullptr)] {
    Apply(*frame);
    WriteSeries(*frame, *copy);
    if (history) WriteHistoryCsv(*history);
  });
}

void Publisher::WriteSeries(const Frame& frame, std::span<const double> sensitivity) {
  PhaseTimer t(phases_, Phase::Series);
  display::VtkFields fields;
  fields.Cycle = frame.Row.Cycle;
  fields.Sensitivity = sensitivity;
  fields.Displacements = frame.Displacements;
  fields.CaseMises.assign(frame.CaseMises.begin(), frame.CaseMises.end());
  const std::string name = SeriesFile(frame.Row.Cycle);
  if (!vtu_) vtu_ = std::make_unique<display::VtuWriter>(grid_);
  vtu_->Save(Path(name), grid_, fields);
  if (!seriesFiles_.empty() && seriesFiles_.back().File == name) return;  // written again, listed already
  if (series_ == ParaViewSeries::Last) {
    std::error_code ec;
    for (const auto& old : seriesFiles_)
      if (old.File != name) std::filesystem::remove(Path(old.File), ec);
    seriesFiles_.clear();
  }
  seriesFiles_.push_back({frame.Row.Cycle, name});
  esoplate::SaveTextAtomically(display::PvdDocument(seriesFiles_), Path("history.pvd"));
}

void Publisher::WriteOutline() {
  const model::Grid& grid = plate_.Grid;
  const double width = grid.Nodes[size_t(grid.NodeCount)].X - grid.Nodes[1].X;
  const double height = grid.Nodes[size_t(grid.NodeCount)].Z - grid.Nodes[1].Z;
  const std::string plate = std::to_string(grid.Nx) + " x " + std::to_string(grid.Ny) + " plate";
  const std::vector<char>& alive = last_->Alive;
  const display::Outline smooth = display::SmoothOutline(grid, alive);
  const display::Outline stepped = display::SteppedOutline(grid, alive);
  esoplate::SaveTextAtomically(display::OutlineDxf(smooth), Path("outline.dxf"));
  esoplate::SaveTextAtomically(display::OutlineSvg(smooth, width, height, "Smoothed outline of the " + plate),
                               Path("outline.svg"));
  esoplate::SaveTextAtomically(display::OutlineDxf(stepped), Path("outline-stepped.dxf"));
  esoplate::SaveTextAtomically(display::OutlineSvg(stepped, width, height, "Outline of the " + plate),
                               Path("outline-stepped.svg"));

  int boundaries = 0, holes = 0;
  for (const auto& loop : stepped.Loops) (display::LoopArea(loop) > 0 ? boundaries : holes) += 1;
  const optimization::Connectivity defects = optimization::Inspect(grid, alive);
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
  // The smoothed contour closes gaps of one shell: say so, the stepped outline is the true one.
  if (smooth.JoinedParts > 0)
    note += " The smoothed outline.dxf joins " + std::to_string(smooth.JoinedParts) +
            " parts that are apart in outline-stepped.dxf (across a gap of one shell or a corner-only contact).";
  outlineNote_ = note;
}

void Publisher::DrawHistory() {
  const double t0 = clock_->Now();
  const double cpu = ThreadSeconds();
  display::SavePngAtomically(PlotHistory(history_), Path("history.png"));
  const double took = clock_->Now() - t0;
  plotSeconds_ += took;
  phases_.Add(Phase::HistoryPlot, took, ThreadSeconds() - cpu);
  plotted_ = history_.size();
}

void Publisher::Finish(analysis::Analyzer& analyzer) {
  if (history_.empty()) return;
  PhaseTimer t(phases_, Phase::Finish);
  try {
    if (seriesWaiting_) {
      // The last cycle's file, without the method's values.
      seriesWaiting_ = false;
      background_.Post([this, frame = last_, history = std::exchange(pendingHistory_, nullptr)] {
        Apply(*frame);
        WriteSeries(*frame, {});
        if (history) WriteHistoryCsv(*history);
      });
    }
    if (pictures_ == Pictures::Last)
      background_.Post([this, frame = last_] {
        Apply(*frame);
        WritePicture(*frame, false);
      });
    if (pictures_ != Pictures::None && last_ && last_->CaseMises.size() > 1)
      background_.Post([this, frame = last_] { WriteCasePictures(*frame); });
    if (plotted_ != history_.size()) DrawHistory();
    analyzer.SaveFiles(outDir_);
    WriteOutline();
  } catch (...) {
    // The first error is the one told; the files beside still go out whole.
    try {
      background_.Wait();
    } catch (...) {
    }
    throw;
  }
  background_.Wait();
}

}  // namespace run
