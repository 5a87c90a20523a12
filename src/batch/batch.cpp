#include "batch/batch.h"

#include <QGuiApplication>
#include <cstdio>
#include <ostream>

#include "analysis/launch.h"
#include "base/lock.h"
#include "display/export.h"
#include "base/text.h"
#include "analysis/script_writer.h"
#include "commands/plate.h"
#include "display/palette.h"
#include "model/convert.h"

namespace batch {

namespace {

std::array<std::string, 4> SplitPoints(const std::string& text, const char* option) {
  std::array<std::string, 4> points = {"0", "0", "0", "0"};
  size_t start = 0;
  for (int p = 0;; ++p) {
    size_t comma = text.find(',', start);
    if (p == 4)
      throw esoplate::Error(std::string(option) + " takes at most four shell labels, not " + esoplate::Quoted(text));
    points[p] = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return points;
}

}  // namespace

std::string Usage() {
  return R"(Usage: esoplate-batch COMMAND [OPTIONS]

Stress-based topology optimization of a plate, without the window. Works in
the current folder: writes "CO.TCL" there, runs the analysis program
("opensees" beside this program) there and reads its ele*.out files from there.

Commands:
  gen-model     write the model with every shell alive and run its analysis
  read-stress   read the latest results and print how many shells RR keeps
  testing       one optimization cycle: read the latest results, reject the
                shells below RR, write the next model and run its analysis
  optimize      the whole evolution, cycle by cycle, to a target alive count;
                results, pictures and history go to --out

Options (the window's fields, with its defaults):
  --nx N            shells across, "Num in X Nx" (40)
  --ny N            shells up, "Num in Y Ny" (80)
  --supports A,B,C,D  support shell labels, 0 = none (1,2,40,39)
  --loads A,B,C,D   load shell labels, 0 = none (3200,3199,0,0)
  --direction D     UX, UZ or UX+UZ (UX)
  --rr R            reject ratio RR (0.1)
  --no-analysis     write the script but do not run the analysis program
  --png FILE        save the drawing as a PNG picture
  --analysis-program PATH  the analysis program to run ("opensees" beside
                    this program by default; a real OpenSees build works too)

Options of optimize:
  --method M            beso: bi-directional evolution for the stiffest layout
                        (shells go and come back by their strain energy,
                        filtered, until the target count is reached and the
                        compliance settles); eso: the classic rule (testing
                        cycles, RR rising by ER whenever the rule rejects no
                        further shell, until the target). Default beso
  --rr R                eso: first reject ratio (0.01)
  --er E                eso: RR rises by E at each steady state (0.01);
                        beso: the alive count shrinks by E of itself per cycle (0.02)
  --filter-radius R     filter radius in shell widths (beso 1.8; eso none)
  --max-add A           beso: at most this fraction of all shells comes back
                        in one cycle (0.02)
  --tolerance T         beso: converged when the compliance of the last five
                        cycles is within T of the five before (0.001)
  --target-fraction F   aim at this fraction of the shells alive (0.5)
  --target-shells N     aim at N alive shells (none)
  --max-cycles N        stop after N cycles after the full plate (200)
  --out DIR             results folder (run): cycle-NNN.png, final.png,
                        history.csv, shells.csv, layout.svg after every
                        cycle; CO.TCL, ele*.out and disp.out of the last good
                        cycle and history.png when the run ends
  --no-keep             let support and load shells be rejected too (by default
                        optimize keeps them)
  --pictures P          every (a picture per cycle), last (final.png only) or
                        none; every up to 100000 shells, last above
  --analysis-program PATH  analyse through this program (for instance a real
                        OpenSees) on the script of each cycle, in DIR/.work;
                        without it optimize analyses in this process

A palette "COLOR.BMP" in the current folder colours the pictures (--png and
optimize's); without one they use a built-in blue-to-red ramp. Ctrl+C stops
optimize after the running cycle, with its results complete; a second Ctrl+C
ends the running analysis at once and keeps the cycle before it. One run at a
time may use a results folder (or, for gen-model and testing, the current
folder).
  --help            show this text

The alive count is printed as "Num of Shells: N". Any failure prints its
message on stderr and exits with status 1; an interrupted optimize exits
with 130 (SIGINT) or 143 (SIGTERM).
)";
}

Invocation Parse(const std::vector<std::string>& args) {
  Invocation inv;
  bool rrGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw esoplate::Error("Option " + a + " needs a value");
      return args[++i];
    };
    auto nonEmpty = [&]() -> const std::string& {
      const std::string& v = value();
      if (v.empty()) throw esoplate::Error("Option " + a + " needs a name, not an empty text");
      return v;
    };
    if (a == "--help" || a == "-h") inv.Help = true;
    else if (a == "--nx") inv.Fields.Nx = value();
    else if (a == "--ny") inv.Fields.Ny = value();
    else if (a == "--supports") inv.Fields.Supports = SplitPoints(value(), "--supports");
    else if (a == "--loads") inv.Fields.Loads = SplitPoints(value(), "--loads");
    else if (a == "--direction") inv.Fields.Direction = analysis::DirectionFromCaption(value());
    else if (a == "--rr") {
      inv.Fields.RR = value();
      rrGiven = true;
    }
    else if (a == "--no-analysis") inv.RunAnalysis = false;
    else if (a == "--png") inv.Png = nonEmpty();
    else if (a == "--analysis-program") inv.Program = value();
    else if (a == "--method") inv.Optimize.Method = value();
    else if (a == "--er") inv.Optimize.ER = esoplate::StrToFloat(value());
    else if (a == "--filter-radius") inv.Optimize.FilterRadius = esoplate::StrToFloat(value());
    else if (a == "--max-add") inv.Optimize.MaxAdd = esoplate::StrToFloat(value());
    else if (a == "--tolerance") inv.Optimize.Tolerance = esoplate::StrToFloat(value());
    else if (a == "--target-fraction") inv.Optimize.TargetFraction = esoplate::StrToFloat(value());
    else if (a == "--target-shells") inv.Optimize.TargetShells = esoplate::StrToInt(value());
    else if (a == "--max-cycles") inv.Optimize.MaxCycles = esoplate::StrToInt(value());
    else if (a == "--out") inv.Optimize.Out = nonEmpty();
    else if (a == "--pictures") inv.Optimize.Pictures = value();
    else if (a == "--no-keep") inv.Optimize.Keep = false;
    else if (!a.empty() && a[0] == '-') throw esoplate::Error("Unknown option " + esoplate::Printable(a) + "; see --help");
    else if (inv.Command.empty()) inv.Command = a;
    else throw esoplate::Error("Unexpected argument " + esoplate::Quoted(a) + "; see --help");
  }
  if (inv.Help) return inv;
  if (inv.Command.empty()) throw esoplate::Error("No command given; see --help");
  if (inv.Command != "gen-model" && inv.Command != "read-stress" && inv.Command != "testing" &&
      inv.Command != "optimize")
    throw esoplate::Error("Unknown command " + esoplate::Quoted(inv.Command) + "; see --help");
  inv.Optimize.Fields = inv.Fields;
  inv.Optimize.Program = inv.Program;
  if (rrGiven) inv.Optimize.RR0 = esoplate::StrToFloat(inv.Fields.RR);
  return inv;
}

int Run(const Invocation& inv, std::ostream& out, std::ostream& err) {
  if (inv.Command == "optimize") {
    // The history plot draws text, which needs a GUI application object.
    // Never destroyed: tearing it down among the other statics at exit crashes.
    static int argc = 1;
    static char name[] = "esoplate-batch";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
      // Qt's notes about the desktop session it runs without mean nothing here.
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
      });
      new QGuiApplication(argc, argv);
    }
    return run::Optimize(inv.Optimize, out, err);
  }
  commands::Plate plate;
  plate.Folder = commands::CurrentFolder();
  plate.Program = inv.Program;
  // Gen Model and Testing write the script and start the analysis: one at a
  // time in a folder, also against the window.
  esoplate::FolderLock lock;
  if (inv.Command != "read-stress") lock = esoplate::FolderLock(plate.Folder);
  commands::Options options;
  if (inv.RunAnalysis && inv.Command != "read-stress") {
    // Checked up front so a missing program is reported before any file changes.
    analysis::CheckAnalysisProgram(plate.Program);
    options.RunAnalysis = [&plate] {
      analysis::WaitForAnalysis(analysis::RunAnalysis(plate.Program, plate.Folder));
    };
  }
  options.ShowAliveCount = [&out](int alive) { out << "Num of Shells: " << alive << std::endl; };
  if (!inv.Png.empty()) {
    // The picture takes its colours as the window does: the user's palette,
    // else a built-in ramp rather than a black contour.
    try {
      display::LoadPalette(plate.Palette, plate.Folder);
    } catch (const esoplate::Error& e) {
      err << e.what() << "; the picture uses the built-in palette" << std::endl;
      display::UseRampPalette(plate.Palette);
    }
  }

  if (inv.Command == "gen-model") commands::GenModel(plate, inv.Fields, options);
  else if (inv.Command == "read-stress") commands::ReadStress(plate, inv.Fields, options);
  else commands::Testing(plate, inv.Fields, options);

  if (!inv.Png.empty()) display::SavePngAtomically(plate.View.Surface, inv.Png);
  return 0;
}

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    Invocation inv = Parse(args);
    if (inv.Help) {
      out << Usage();
      return 0;
    }
    // An interrupted run exits as a shell reports a death by that signal
    // (130, 143), after its last cycle is written.
    const int signal = Run(inv, out, err);
    return signal ? 128 + signal : 0;
  } catch (const run::Interrupted& e) {
    err << "esoplate-batch: " << e.what() << std::endl;
    return e.Signal() ? 128 + e.Signal() : 1;
  } catch (const std::exception& e) {
    err << "esoplate-batch: " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace batch
