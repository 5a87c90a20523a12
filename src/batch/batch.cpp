#include "batch/batch.h"

#include <ostream>

#include "analysis/launch.h"
#include "analysis/script_writer.h"
#include "display/view.h"
#include "model/convert.h"

namespace batch {

namespace {

std::array<std::string, 4> SplitPoints(const std::string& text, const char* option) {
  std::array<std::string, 4> points = {"0", "0", "0", "0"};
  size_t start = 0;
  for (int p = 0;; ++p) {
    size_t comma = text.find(',', start);
    if (p == 4)
      throw esoplate::Error(std::string(option) + " takes at most four shell labels, not '" + text + "'");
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

Options (the window's fields, with its defaults):
  --nx N            shells across, "Num in X Nx" (40)
  --ny N            shells up, "Num in Y Ny" (80)
  --supports A,B,C,D  support shell labels, 0 = none (1,2,40,39)
  --loads A,B,C,D   load shell labels, 0 = none (3200,3199,0,0)
  --direction D     UX, UZ or UX+UZ (UX)
  --rr R            reject ratio RR (0.1)
  --no-analysis     write the script but do not run the analysis program
  --png FILE        save the drawing as a PNG picture
  --help            show this text

The alive count is printed as "Num of Shells: N". Any failure prints its
message on stderr and exits with status 1.
)";
}

Invocation Parse(const std::vector<std::string>& args) {
  Invocation inv;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw esoplate::Error("Option " + a + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h") inv.Help = true;
    else if (a == "--nx") inv.Fields.Nx = value();
    else if (a == "--ny") inv.Fields.Ny = value();
    else if (a == "--supports") inv.Fields.Supports = SplitPoints(value(), "--supports");
    else if (a == "--loads") inv.Fields.Loads = SplitPoints(value(), "--loads");
    else if (a == "--direction") inv.Fields.Direction = analysis::DirectionFromCaption(value());
    else if (a == "--rr") inv.Fields.RR = value();
    else if (a == "--no-analysis") inv.RunAnalysis = false;
    else if (a == "--png") inv.Png = value();
    else if (!a.empty() && a[0] == '-') throw esoplate::Error("Unknown option " + a + "; see --help");
    else if (inv.Command.empty()) inv.Command = a;
    else throw esoplate::Error("Unexpected argument '" + a + "'; see --help");
  }
  if (inv.Help) return inv;
  if (inv.Command.empty()) throw esoplate::Error("No command given; see --help");
  if (inv.Command != "gen-model" && inv.Command != "read-stress" && inv.Command != "testing")
    throw esoplate::Error("Unknown command '" + inv.Command + "'; see --help");
  return inv;
}

void Run(const Invocation& inv, std::ostream& out) {
  commands::Options options;
  if (inv.RunAnalysis && inv.Command != "read-stress") {
    // Checked up front so a missing program is reported before any file changes.
    analysis::CheckAnalysisProgram();
    options.RunAnalysis = [] { analysis::WaitForAnalysis(analysis::RunAnalysis()); };
  }
  options.ShowAliveCount = [&out](int alive) { out << "Num of Shells: " << alive << std::endl; };

  if (inv.Command == "gen-model") commands::GenModel(inv.Fields, options);
  else if (inv.Command == "read-stress") commands::ReadStress(inv.Fields, options);
  else commands::Testing(inv.Fields, options);

  if (!inv.Png.empty() && !display::Surface.save(QString::fromStdString(inv.Png), "PNG"))
    throw esoplate::Error("Cannot write the picture \"" + inv.Png + "\"");
}

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    Invocation inv = Parse(args);
    if (inv.Help) {
      out << Usage();
      return 0;
    }
    Run(inv, out);
    return 0;
  } catch (const std::exception& e) {
    err << "esoplate-batch: " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace batch
