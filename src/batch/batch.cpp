/*
 * Turns the words of a command line into an Invocation and runs the command it names. Main wraps
 * the terminal streams, calls Parse and then Run, and turns signals and exceptions into an exit
 * status. Parse declares each option with a function that stores its value, lets CLI11 read the
 * words, checks which options may stand together and then applies the given ones, so a clash is
 * refused before the file of --problem is read. Run sends problem, compliance and optimize down
 * paths of their own, while the window's commands share a plate, a folder lock and callbacks.
 */
#include "batch/batch.h"

#include <algorithm>
#include <CLI/CLI.hpp>
#include <QGuiApplication>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <ostream>

#include "analysis/launch.h"
#include "base/files.h"
#include "base/lock.h"
#include "display/export.h"
#include "base/text.h"
#include "analysis/script_writer.h"
#include "commands/plate.h"
#include "display/palette.h"
#include "model/convert.h"
#include "model/design_file.h"
#include "model/problem_file.h"
#include "analysis/analyzer.h"
#include "analysis/in_memory.h"
#include "optimization/registry.h"
#include "run/study.h"

namespace batch {

namespace {

// Labels stay text here, and places not given stay "0": "1,2" becomes 1, 2, 0, 0. An empty place,
// as in "1,,3", is stored as an empty text and not as "0".
std::array<std::string, 4> SplitPoints(const std::string& text, const char* option) {
  std::array<std::string, 4> points = {"0", "0", "0", "0"};
  size_t start = 0;
  for (int p = 0;; ++p) {
    size_t comma = text.find(',', start);
    // Reaching a fifth place is the error, even when it is empty, so "1,2,3,4," is refused as
    // well. The test must come before the store below, which would otherwise write past the array.
    if (p == 4)
      throw esoplate::Error(std::string(option) + " takes at most four shell labels, not " + esoplate::Quoted(text));
    points[p] = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return points;
}

// `text` broken into lines of at most `width` characters at spaces.
std::vector<std::string> Wrapped(const std::string& text, size_t width) {
  // Greedy filling: a word goes on the current line if it fits, else it starts the next. A word
  // longer than `width` is never split and makes a line that is too long.
  std::vector<std::string> lines;
  std::string line;
  size_t start = 0;
  while (start < text.size()) {
    size_t space = text.find(' ', start);
    if (space == std::string::npos) space = text.size();
    const std::string word = text.substr(start, space - start);
    // The 1 is the space that would join the word to the line. With width 10, "abcde" and "fghi"
    // just fit (5 + 1 + 4), while "abcde" and "fghij" do not.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = space + 1;
  }
  // The last line is still open when the words run out; an empty text gives no lines at all.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines, const std::string& between) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? between : "") + lines[i];
  return text;
}

// --method's help: every method and what it does, the default named.
std::string MethodHelp() {
  std::string text;
  for (const optimization::MethodDescription& m : optimization::Methods()) {
    if (!text.empty()) text += "; ";
    // The default is recognised by its address, not its name, so DefaultMethod must refer to an
    // element of the very list that Methods returns. A copy would leave no method marked as the
    // default.
    text += m.Name + (&m == &optimization::DefaultMethod() ? " (the default): " : ": ") + m.Description;
  }
  return text;
}

// An option's help from every method that has it: "eso: ... (0.01); beso: ... (0.023)".
std::string OptionHelp(const std::string& key) {
  std::string text;
  for (const optimization::MethodDescription& m : optimization::Methods())
    if (const optimization::OptionDescription* o = m.Option(key)) {
      // The separator depends on what is already written, not on the loop's position, because
      // methods without this option are skipped.
      if (!text.empty()) text += "; ";
      text += m.Name + ": " + o->Help + " (" + o->DefaultText() + ")";
    }
  return text;
}

// One option's lines of the usage text: the name, the help from column 24.
std::string UsageEntry(const std::string& name, const std::string& help) {
  const std::string indent(24, ' ');
  std::string head = "  " + name;
  // Leaves 78 - 24 = 54 characters for the help, so indent and text together stay within 78
  // columns.
  const std::vector<std::string> lines = Wrapped(help, 78 - indent.size());
  std::string text;
  // A head of up to 22 characters shares its line with the help and keeps at least two spaces
  // before it: "  --method M" has 12 and gets 12 spaces. A longer head takes a line of its own,
  // and the help starts below it at the same column.
  if (head.size() < indent.size() - 1) text = head + std::string(indent.size() - head.size(), ' ');
  else text = head + "\n" + indent;
  return text + Joined(lines, "\n" + indent) + "\n";
}

// The usage text's lines for the methods and their options.
std::string MethodUsage() {
  std::string text = UsageEntry("--method M", MethodHelp());
  // Walks the same OptionKeys list that Parse declares its options from, so a new method option
  // shows up in both. FindOption is dereferenced unchecked, which relies on each key of that list
  // being found.
  for (const std::string& key : optimization::OptionKeys())
    text += UsageEntry("--" + key + " " + optimization::FindOption(key)->Placeholder, OptionHelp(key));
  return text;
}

}  // namespace

// The text is two raw strings with MethodUsage between them. The method options follow their
// descriptions, but the rest, defaults included, is written by hand and must be changed together
// with the declarations in Parse.
std::string Usage() {
  return std::string(R"(Usage: esoplate-batch COMMAND [OPTIONS]
       esoplate-batch COMMAND --help    the options of one command
       esoplate-batch --version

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
  problem       print the problem file of the fields below (esoplate-batch
                problem --nx 60 > part.json), a start to edit for --problem;
                with --problem FILE that file as the tool reads it (every
                selection as shells and nodes, masks as shells)
  compliance    analyse one design (a shells.csv, --design) of a problem
                (--problem, or the fields) and print its compliance, the
                weighted work of the loads, and each load case's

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

Options of compliance:
  --design FILE         the design: a shells table with label and alive
                        columns, one row per shell, as optimize writes it
  --problem FILE, --analysis-program PATH and the field options as for
                        optimize

Options of optimize:
  --problem FILE        solve the problem of a problem file (mesh, material,
                        supports, load cases, solid and void shells; see
                        examples/problems) instead of the fields' plate;
                        --nx, --ny, --supports, --loads and --direction are
                        refused beside it, as beside a study of a problem file
  --study FILE          start from a study file (every run writes its own as
                        DIR/study.json); options given beside it override it;
                        the study's results folder and analysis program are
                        not used: --out and --analysis-program choose them
  --describe            print every method and its options as JSON
)" + MethodUsage() + R"(  --target-fraction F   aim at this fraction of the design shells alive (0.5)
  --target-shells N     aim at N alive design shells (none); solid and void
                        shells count in neither target, nor in the history's
                        alive fraction
  --max-cycles N        stop after N cycles after the full plate (600)
  --stress-limit S      end with the last design whose largest von Mises
                        stress of the alive design shells is at most S
                        (none); the shells that touch a support or a load
                        and the solid shells are left out, as a point
                        support or load makes their stress grow without
                        bound as the mesh is refined
  --out DIR             results folder (run): study.json when the run
                        starts; cycle-NNN.png, final.png, history.csv,
                        history.png, shells.csv, layout.svg and the ParaView
                        series after every cycle; CO.TCL, ele*.out and
                        disp.out of the last good cycle and the outlines
                        (outline.dxf, outline.svg, outline-stepped.*) when
                        the run ends
  --no-keep             let support and load shells be rejected too (by default
                        optimize keeps them)
  --start-design FILE   start from this design (a shells.csv as a run writes
                        it, of the same problem) instead of the full plate;
                        kept support and load shells are alive, and a load
                        the design does not reach is joined to it through the
                        fewest shells. beso goes on from its alive count,
                        its averaging starting afresh; at the target a
                        design its own values keep is refined at once (a
                        run's final design ends the run on itself), one
                        further off evolves there first; stiffest goes
                        on from it as beso does. eso cannot bring
                        shells back: it rejects from there with RR from
                        --rr, and a design at its target ends the run after
                        its analysis. The study holds the design itself
  --pictures P          every (a picture per cycle), last (final.png only) or
                        none; every up to 100000 shells, last above
  --paraview S          the ParaView series paraview/cycle-NNN.vtu listed in
                        history.pvd: every (every cycle), last (the last cycle
                        only) or none; every up to 100000 shells, last above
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
)");
}

namespace {

// One command's options as CLI11 reads them: every value lands as text and
// is converted afterwards by the same functions the window's fields use, so
// the messages are the window's. `apply` runs in the order the options are
// declared, for the options the command line gave.
class CommandOptions {
public:
  // The App is borrowed: CLI11's parent app owns it and must outlive this object.
  explicit CommandOptions(CLI::App* app) : app_(app) {}

  /// An option with a value: `apply` receives the text.
  void Value(const std::string& name, const std::string& type, const std::string& help,
             std::function<void(const std::string&)> apply) {
    // CLI11 keeps a reference to this string and writes into it while parsing, long after Value
    // has returned. The lambda stored below shares ownership, which keeps the string alive as long
    // as the entry.
    auto text = std::make_shared<std::string>();
    CLI::Option* o = app_->add_option(name, *text, help)->type_name(type);
    // So "--nx 40 --nx 60" is no error and gives 60, which lets a script append an option to
    // override an earlier one.
    o->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);  // the last one given counts
    options_.push_back({o, [text, apply] { apply(*text); }});
  }
  /// A flag.
  void Flag(const std::string& name, const std::string& help, std::function<void()> apply) {
    CLI::Option* o = app_->add_flag(name, help);
    options_.push_back({o, std::move(apply)});
  }
  /// Converts and stores what the command line gave.
  void Apply() const {
    // Options not given are skipped, so whatever the target held before, a default or a study's
    // setting, stays. If one function throws, the values stored before it remain, so the target is
    // not to be used after a failure.
    for (const auto& [option, apply] : options_)
      if (option->count() > 0) apply();
  }
  CLI::App* App() const { return app_; }

private:
  CLI::App* app_;
  std::vector<std::pair<CLI::Option*, std::function<void()>>> options_;
};

// The window's fields, options of every command.
void AddFieldOptions(CommandOptions& o, commands::Fields& f) {
  // The functions keep a reference to `f` and run at Apply, so the fields must still exist then.
  // Nx and Ny are stored as typed, without a check here.
  o.Value("--nx", "N", "shells across, \"Num in X Nx\" (40)", [&f](const std::string& v) { f.Nx = v; });
  o.Value("--ny", "N", "shells up, \"Num in Y Ny\" (80)", [&f](const std::string& v) { f.Ny = v; });
  // All four labels are replaced together: "--supports 5" means 5,0,0,0 and keeps none of the
  // default's other three.
  o.Value("--supports", "A,B,C,D", "support shell labels, 0 = none (1,2,40,39)",
          [&f](const std::string& v) { f.Supports = SplitPoints(v, "--supports"); });
  o.Value("--loads", "A,B,C,D", "load shell labels, 0 = none (3200,3199,0,0)",
          [&f](const std::string& v) { f.Loads = SplitPoints(v, "--loads"); });
  o.Value("--direction", "D", "load direction UX, UZ or UX+UZ (UX)",
          [&f](const std::string& v) { f.Direction = analysis::DirectionFromCaption(v); });
}

// The field options, which a problem file's mesh, supports and loads replace.
const char* const kFieldOptions[] = {"--nx", "--ny", "--supports", "--loads", "--direction"};

// The first word CLI11 left over, as the message for it.
std::string Leftover(const std::string& word, bool command) {
  // A leading dash decides between the messages, so a mistyped option is named as an option even
  // where a command was expected. The word comes from the user, hence Printable here and Quoted
  // below.
  if (!word.empty() && word[0] == '-') return "Unknown option " + esoplate::Printable(word) + "; see --help";
  if (command) return "Unknown command " + esoplate::Quoted(word) + "; see --help";
  return "Unexpected argument " + esoplate::Quoted(word) + "; see --help";
}

// A name that must not be empty (a file or a folder).
const std::string& NonEmpty(const std::string& value, const char* option) {
  // Catches what a script passes for an unset variable in quotes. The value comes back by
  // reference, so the check can wrap the argument of a call or the right side of an assignment.
  if (value.empty()) throw esoplate::Error(std::string("Option ") + option + " needs a name, not an empty text");
  return value;
}

}  // namespace

// Works in a fixed order: declare, parse, check combinations, apply. The stored functions refer to
// `inv` and to locals of this function, so they must all have run before it returns. Requests for
// help, the version or --describe return early with Help and HelpText set and without applying any
// option.
Invocation Parse(const std::vector<std::string>& args) {
  Invocation inv;
  CLI::App app("Stress-based topology optimization of a plate, without the window", "esoplate-batch");
  app.allow_extras();  // left-over words are reported below, in our words
  // Zero commands are allowed, so a missing or mistyped one reaches the messages below instead of
  // CLI11's own.
  app.require_subcommand(0, 1);
  app.set_version_flag("--version", "esoplate-batch " + run::ProgramVersion());
  app.get_formatter()->column_width(28);

  // The window's three commands.
  std::vector<std::unique_ptr<CommandOptions>> commands;
  // These three commands take the same options, so one loop declares them all.
  const std::pair<const char*, const char*> windowCommands[] = {
      {"gen-model", "Write the model with every shell alive into CO.TCL here and run its analysis"},
      {"read-stress", "Read the latest results here and print how many shells RR keeps"},
      {"testing", "One optimization cycle: read the latest results, reject the shells below RR,\n"
                  "write the next model and run its analysis"},
  };
  for (const auto& [name, description] : windowCommands) {
    auto o = std::make_unique<CommandOptions>(app.add_subcommand(name, description));
    // The setting is needed on each subcommand too: words left over after the command are
    // collected there and reported from command->remaining().
    o->App()->allow_extras();
    // The commands all write to the same inv.Fields. They do not disturb each other, as Apply runs
    // for the chosen command alone.
    AddFieldOptions(*o, inv.Fields);
    o->Value("--rr", "R", "reject ratio RR (0.1)", [&inv](const std::string& v) { inv.Fields.RR = v; });
    o->Flag("--no-analysis", "write the script but do not run the analysis program",
            [&inv] { inv.RunAnalysis = false; });
    o->Value("--png", "FILE", "save the drawing as a PNG picture",
             [&inv](const std::string& v) { inv.Png = NonEmpty(v, "--png"); });
    o->Value("--analysis-program", "PATH",
             "the analysis program to run (\"opensees\" beside this\nprogram; a real OpenSees works too)",
             [&inv](const std::string& v) { inv.Program = v; });
    // The file is read when the option is applied, not while CLI11 parses. Field options given
    // beside it have been refused by then, so a bad combination is reported before a bad file.
    o->Value("--problem", "FILE",
             "the plate of this problem file (one load case,\nevery shell designable); --nx, --ny,\n"
             "--supports, --loads and --direction are refused\nbeside it",
             [&inv](const std::string& v) { inv.Problem = model::ReadProblemFile(NonEmpty(v, "--problem")); });
    commands.push_back(std::move(o));
  }

  // The whole evolution.
  run::OptimizeSettings& s = inv.Optimize;
  // Kept apart from the `commands` list because its options must be applied on top of a study, and
  // the loop at the end of this function knows nothing of studies.
  auto optimize = std::make_unique<CommandOptions>(app.add_subcommand(
      "optimize", "The whole evolution: the full plate, then a cycle after cycle of the method\n"
                  "until its target; results, pictures and history go to --out"));
  CommandOptions& o = *optimize;
  o.App()->allow_extras();
  o.App()->footer("Options given beside --study override the study's. The problem file of\n"
                  "--problem says the mesh, supports and loads: the field options are refused\n"
                  "beside it (and beside a study of one). Targets count the design shells only,\n"
                  "not the solid and void ones. Every run writes its own study as DIR/study.json.\n"
                  "A study holds the problem it ran. A palette \"COLOR.BMP\" in the current folder colours\n"
                  "the pictures, else a built-in ramp. Ctrl+C stops after the running cycle, with\n"
                  "its results complete.");
  o.Value("--problem", "FILE",
          "solve the problem of this problem file (see\nexamples/problems); --nx, --ny, --supports,\n"
          "--loads and --direction are refused beside it",
          [&s](const std::string& v) { s.Problem = model::ReadProblemFile(NonEmpty(v, "--problem")); });
  // Bound directly to CLI11 rather than through CommandOptions: the study has to be read before
  // the other options are applied, whatever their order on the command line. Collecting all values
  // lets a repeated --study be noticed instead of the last one silently winning.
  std::vector<std::string> studies;
  CLI::Option* studyOption =
      o.App()
          ->add_option("--study", studies,
                       "start from the settings of a study file\n(a run's DIR/study.json); its results folder\n"
                       "and analysis program are not used")
          ->type_name("FILE")
          ->expected(1)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // Also read directly, as it ends the command before any option is applied.
  bool describe = false;
  o.App()->add_flag("--describe", describe, "print every method and its options as JSON");
  AddFieldOptions(o, s.Fields);
  o.Value("--method", "M", Joined(Wrapped(MethodHelp(), 48), "\n"),
          [&s](const std::string& v) { s.Method = v; });
  // Every method's options, from their descriptions.
  for (const std::string& key : optimization::OptionKeys()) {
    const optimization::OptionDescription& option = *optimization::FindOption(key);
    // Decided once here and captured by value; the key is copied too, since the function runs
    // after this loop is over.
    const bool whole = option.Kind == optimization::OptionKind::Whole;
    o.Value("--" + key, option.Placeholder, Joined(Wrapped(OptionHelp(key), 48), "\n"),
            [&s, key, whole](const std::string& v) {
              // The value is stored under its key whichever method is chosen, as --method may
              // stand later on the line. Whether the run's method has the option is looked at
              // after Apply.
              s.Options[key] = whole ? esoplate::StrToInt(v) : esoplate::StrToFloat(v);
            });
  }
  o.Value("--target-fraction", "F", "aim at this fraction of the design shells alive\n(0.5); solid and void shells do not count",
          [&s](const std::string& v) { s.TargetFraction = esoplate::StrToFloat(v); });
  o.Value("--target-shells", "N", "aim at N alive design shells (none)",
          [&s](const std::string& v) { s.TargetShells = esoplate::StrToInt(v); });
  o.Value("--max-cycles", "N", "stop after N cycles after the full plate (600)",
          [&s](const std::string& v) { s.MaxCycles = esoplate::StrToInt(v); });
  o.Value("--stress-limit", "S", "end with the last design whose largest von Mises\nstress is at most S (none); shells that touch a\nsupport or a load, and solid shells, are left\nout: a point support or load makes their\nstress grow as the mesh is refined",
          [&s](const std::string& v) {
            // Read into a local first, so StressLimit is set only once the text has proved to be a
            // number.
            double limit = 0;
            if (!esoplate::TryStrToFloat(v, limit))
              throw esoplate::Error("--stress-limit must be a stress above 0, not " + esoplate::Quoted(v));
            s.StressLimit = limit;
          });
  o.Value("--out", "DIR", "results folder (run): pictures, history,\nshells.csv, layout.svg, the ParaView series,\nCO.TCL, ele*.out and disp.out of the last good\ncycle, the outlines and study.json",
          [&s](const std::string& v) { s.Out = NonEmpty(v, "--out"); });
  o.Value("--start-design", "FILE", "start from this design (a run's shells.csv)\ninstead of the full plate: beso goes on from\nit, eso rejects from it (esoplate-batch --help\ntells how)",
          [&s](const std::string& v) {
            s.StartDesignFile = NonEmpty(v, "--start-design");
            // A study may bring a start design of its own. Clearing it leaves the file named on
            // the command line as the one starting point.
            s.StartAlive.reset();
          });
  o.Flag("--no-keep", "let support and load shells be rejected too", [&s] { s.Keep = false; });
  o.Value("--pictures", "P", "every (a picture per cycle), last (final.png\nonly) or none; every up to 100000 shells,\nlast above",
          [&s](const std::string& v) { s.Pictures = v; });
  o.Value("--paraview", "S", "the ParaView series paraview/cycle-NNN.vtu in\nhistory.pvd: every, last or none; every up to\n100000 shells, last above",
          [&s](const std::string& v) { s.ParaView = run::ParaViewSeriesFromText(v); });
  // An empty path is let through, unlike an empty --out: it leaves Program empty, which stands for
  // analysing in this process. It can thus also clear a program set before.
  o.Value("--analysis-program", "PATH", "analyse through this program on each cycle's\nscript, in DIR/.work; without it optimize\nanalyses in this process",
          [&s](const std::string& v) { s.Program = v; });

  // A starting point for a problem file.
  auto problem = std::make_unique<CommandOptions>(app.add_subcommand(
      "problem", "Print the problem file of the fields' plate, a start to edit for optimize --problem\n"
                 "(esoplate-batch problem --nx 60 --ny 20 > part.json)"));
  problem->App()->allow_extras();
  // With this option the command prints the given problem, without it the problem made from the
  // fields; Run chooses by whether inv.Problem is set.
  problem->Value("--problem", "FILE",
                 "print this problem file as the tool reads it:\nevery selection as lists of shells and nodes,\n"
                 "masks as lists of shells, defaults filled in",
                 [&inv](const std::string& v) { inv.Problem = model::ReadProblemFile(NonEmpty(v, "--problem")); });
  AddFieldOptions(*problem, inv.Fields);
  commands.push_back(std::move(problem));

  // One design's compliance.
  auto compliance = std::make_unique<CommandOptions>(app.add_subcommand(
      "compliance", "Analyse one design (--design shells.csv) of a problem (--problem, or the fields)\n"
                    "and print its compliance, the weighted work of the loads, and each case's"));
  compliance->App()->allow_extras();
  compliance->Value("--problem", "FILE",
                    "the problem of this problem file; --nx, --ny,\n--supports, --loads and --direction are\n"
                    "refused beside it",
                    [&inv](const std::string& v) { inv.Problem = model::ReadProblemFile(NonEmpty(v, "--problem")); });
  // CLI11 is not told that this option is required. The check further down reports its absence in
  // the tool's own words.
  compliance->Value("--design", "FILE", "the design: a shells table (label,alive,...)\nas optimize writes shells.csv",
                    [&inv](const std::string& v) { inv.Design = NonEmpty(v, "--design"); });
  compliance->Value("--analysis-program", "PATH",
                    "analyse through this program (a real OpenSees\nworks too); without it in this process",
                    [&inv](const std::string& v) { inv.Program = v; });
  AddFieldOptions(*compliance, inv.Fields);
  commands.push_back(std::move(compliance));

  // CLI11 takes the words last first.
  std::vector<std::string> words(args.rbegin(), args.rend());
  try {
    // The order of the handlers matters: CallForHelp, CallForVersion and ArgumentMismatch are all
    // kinds of ParseError, so the general handler has to stay last.
    app.parse(words);
  } catch (const CLI::CallForHelp&) {
    // With a command chosen, app.help() prints that command's help: "optimize --help" lists the
    // options of optimize, a bare "--help" gives the full usage text.
    inv.Help = true;
    // A command's own options, or the whole story.
    inv.HelpText = app.get_subcommands().empty() ? Usage() : app.help();
    return inv;
  } catch (const CLI::CallForVersion& e) {
    inv.Help = true;
    inv.HelpText = std::string(e.what()) + "\n";
    return inv;
  } catch (const CLI::ArgumentMismatch& e) {
    // A repeated --study can surface here as a wrong number of values, or get through and leave
    // two entries in `studies`. Both places give the same message.
    if (studyOption->count() > 1) throw esoplate::Error("Option --study may be given once");
    // "--nx: 1 required N missing" and the like: the option is named first.
    const std::string what = e.what();
    // Everything before the first colon is the option: "--nx: 1 required N missing" gives "--nx".
    // Without a colon, find returns npos and the whole message is kept.
    throw esoplate::Error("Option " + esoplate::Printable(what.substr(0, what.find(':'))) + " needs a value");
  } catch (const CLI::ParseError& e) {
    throw esoplate::Error(std::string(e.what()) + "; see --help");
  }

  const auto chosen = app.get_subcommands();
  // No command was recognised, so the first leftover word, if there is one, is what the user meant
  // as a command.
  if (chosen.empty()) {
    const auto left = app.remaining();
    if (left.empty()) throw esoplate::Error("No command given; see --help");
    throw esoplate::Error(Leftover(left.front(), true));
  }
  CLI::App* command = chosen.front();
  inv.Command = command->get_name();
  // Words the main app could not place stood before the command. They are reported before the
  // command's own leftovers.
  if (!app.remaining().empty()) {
    const std::string word = app.remaining().front();
    // Tells a misplaced option from an unknown one: "--nx 60 gen-model" names an option that
    // gen-model has, so the message says where it belongs.
    if (command->get_option_no_throw(word))
      throw esoplate::Error("Option " + esoplate::Printable(word) + " goes after the command; see --help");
    throw esoplate::Error(Leftover(word, false));
  }
  if (!command->remaining().empty()) throw esoplate::Error(Leftover(command->remaining().front(), false));

  if (inv.Command == "optimize") {
    // Returns before a study or a problem file is opened, so the other options beside --describe
    // are not applied.
    if (describe) {
      inv.Help = true;
      inv.HelpText = run::DescribeMethods();
      return inv;
    }
    if (studies.size() > 1) throw esoplate::Error("Option --study may be given once");
    // Defaults, then the study, then the command line.
    // A problem file says its own mesh, supports and loads: a field option
    // beside it would be half of another problem.
    std::string field;
    // Finds the first given option in the order of kFieldOptions, not in the order typed; one name
    // is enough for the message. All commands that get this far must declare these options,
    // because get_option throws for a name it does not know.
    for (const char* name : kFieldOptions)
      if (field.empty() && command->get_option(name)->count() > 0) field = name;
    const bool problemGiven = command->get_option("--problem")->count() > 0;
    // Asked before the study is read, as the command line alone settles this clash.
    if (!field.empty() && problemGiven)
      throw esoplate::Error("Option " + field + " cannot be given with --problem: the problem file says the mesh, "
                            "the supports and the loads. Edit the file (esoplate-batch problem writes one from the "
                            "field options)");
    run::Study study;
    // Without --study, `study` stays as constructed, and its Settings serve as the defaults below.
    // One path thus covers both cases.
    if (!studies.empty()) study = run::ReadStudy(NonEmpty(studies.front(), "--study"));
    if (!field.empty() && study.Settings.Problem)
      throw esoplate::Error("Option " + field + " cannot be given with the study file \"" +
                            esoplate::Printable(studies.front()) +
                            "\": its problem says the mesh, the supports and the loads. Give a problem file "
                            "with --problem instead");
    // Must come before Apply: the assignment replaces all of `s`, and options applied earlier
    // would be lost. It assigns into inv.Optimize itself, the object the stored functions refer
    // to.
    s = study.Settings;
    o.Apply();
    // An option of another method than the run's is not used; it is still
    // refused out of its range, and the user told it is not used.
    if (const optimization::MethodDescription* chosen = optimization::FindMethod(s.Method))
      for (const std::string& key : optimization::OptionKeys()) {
        // Passes over options that were not given and those the run's method has. What remains was
        // stored by Apply, so at(key) below finds it. A method name that FindMethod does not know
        // skips this loop entirely.
        if (command->get_option("--" + key)->count() == 0 || chosen->Option(key)) continue;
        const optimization::OptionDescription& other = *optimization::FindOption(key);
        // The range comes from the description FindOption returns for the key, as the chosen
        // method has none for it. An out-of-range value ends the command; one in range leads to
        // the notice.
        const std::string complaint = other.Check(s.Options.at(key));
        if (!complaint.empty()) throw esoplate::Error(complaint);
        inv.Notices.push_back("--" + key + " is not an option of " + chosen->Name +
                              ", the method of this run, which does not use it; --method names the method");
      }
    // A study never chooses where a run writes or what it starts.
    const std::string file = esoplate::Printable(studies.empty() ? "" : studies.front());
    // Compared after Apply, so s.Out already holds the folder this run will use. Giving the
    // study's own folder with --out makes the two equal, and no notice appears.
    if (!study.Out.empty() && study.Out != s.Out)
      inv.Notices.push_back("The study file \"" + file + "\" names the results folder " + esoplate::Quoted(study.Out.substr(0, 200)) +
                            ", which a study never chooses: the results go to " + esoplate::Quoted(s.Out) + " (--out)");
    // The same comparison for the program. The message depends on whether this run names one,
    // because an empty s.Program means analysis in this process.
    if (!study.Program.empty() && study.Program != s.Program)
      inv.Notices.push_back("The study file \"" + file + "\" names the analysis program " +
                            esoplate::Quoted(study.Program.substr(0, 200)) + ", which a study never starts: " +
                            (s.Program.empty() ? std::string("this run analyses in this process")
                                               : "this run uses " + esoplate::Quoted(s.Program)) +
                            " (--analysis-program)");
    // Copies the fields and the program to where the other commands keep them, so the Invocation
    // agrees with the settings optimize runs on.
    inv.Fields = s.Fields;
    inv.Program = s.Program;
    return inv;
  }
  if (inv.Command != "optimize") {
    std::string field;
    for (const char* name : kFieldOptions)
      if (field.empty() && command->get_option(name)->count() > 0) field = name;
    // The commands here know no studies, so a clash can come from the command line alone and one
    // check is enough.
    if (!field.empty() && command->get_option("--problem")->count() > 0)
      throw esoplate::Error("Option " + field + " cannot be given with --problem: the problem file says the mesh, "
                            "the supports and the loads");
    if (inv.Command == "compliance" && command->get_option("--design")->count() == 0)
      throw esoplate::Error("The compliance command needs a design: --design shells.csv");
  }
  // Exactly one entry matches, as at most one command can be chosen and optimize has already
  // returned. Problem files are read in this step, so their errors leave Parse from here.
  for (const auto& c : commands)
    if (c->App() == command) c->Apply();
  return inv;
}

namespace {

// The pictures' captions and the history plot draw text, and fonts need a
// GUI application object: one for the run when the caller has none,
// destroyed when the run is over.
class TextDrawing {
public:
  TextDrawing() {
    // A caller that already has an application, such as the window or a test, keeps it: Qt allows
    // one per process. app_ then stays empty and nothing is destroyed at the end.
    if (QGuiApplication::instance()) return;
    // A platform the user has set is respected; "offscreen" lets the program draw text on a
    // machine without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notes about the desktop session it runs without mean nothing here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
      // Critical and fatal messages still reach stderr, since they may explain a failure.
      if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }

private:
  // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so both are
  // members here and not locals of the constructor.
  int argc_ = 1;
  char name_[15] = "esoplate-batch";
  // Points into this same object, so a TextDrawing must stay where it was made: a moved one would
  // still point at the old name_.
  char* argv_[2] = {name_, nullptr};
  // Declared last so that it is destroyed first, while the arguments it refers to still exist.
  std::unique_ptr<QGuiApplication> app_;
};

}  // namespace

namespace {

// One analysis of the design file's design; the analysis program, when one
// is named, runs in a folder of its own that is removed after.
void PrintCompliance(const Invocation& inv, std::ostream& out) {
  // The problem file wins when there is one, else the fields make the problem. It is checked
  // before the design is read against it and before the grid is built.
  const model::Problem problem = inv.Problem ? *inv.Problem : commands::ProblemOf(inv.Fields);
  model::CheckProblem(problem);
  const model::Design design = model::ReadDesignFile(inv.Design, problem);
  model::Grid grid;
  model::BuildGrid(problem, grid);
  // Shell labels run from 1 to ShellCount, both included. The fresh grid must take over the
  // design's alive flags, as the analyzer is handed both.
  for (int e = 1; e <= grid.ShellCount; ++e) grid.Shells[size_t(e)].Alive = design.Alive(e);
  analysis::Response response;
  if (inv.Program.empty()) {
    analysis::InMemoryAnalyzer analyzer;
    response = analyzer.Analyze(problem, design, grid);
  } else {
    // Checked before the folder is created, so an unusable program leaves nothing to remove.
    analysis::CheckAnalysisProgram(inv.Program);
    // mkdtemp replaces the six X in place, so it needs a writable string, and `folder` holds the
    // real name afterwards.
    std::string folder = (std::filesystem::temp_directory_path() / "esoplate-compliance-XXXXXX").string();
    if (!::mkdtemp(folder.data())) throw esoplate::Error(esoplate::FileErrorMessage("Cannot create folder", folder, errno));
    // Made as soon as the folder exists, so the folder goes away even when the analysis throws.
    // The analyzer is declared after it and is therefore destroyed before its folder is removed.
    struct Removal {
      std::string path;
      ~Removal() {
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
      }
    } removal{folder};
    analysis::ExternalAnalyzer analyzer(inv.Program, folder);
    response = analyzer.Analyze(problem, design, grid);
  }
  char line[64];
  // Twelve significant digits without trailing zeros: 1234.5 prints as "1234.5". The buffer is
  // reused for each load case below.
  std::snprintf(line, sizeof line, "%.12g", response.Compliance);
  out << "Compliance: " << line << "\n";
  for (const analysis::CaseResponse& c : response.Cases) {
    std::snprintf(line, sizeof line, "%.12g", c.Compliance);
    char weight[32];
    std::snprintf(weight, sizeof weight, "%g", c.Weight);
    out << "Case " << esoplate::Quoted(c.Name) << " (weight " << weight << "): " << line << "\n";
  }
  out << "Num of Shells: " << design.AliveCount() << std::endl;
}

}  // namespace

// Returns 0, or for optimize whatever run::Optimize returns, which Main takes for a signal number.
// Other failures leave as exceptions. The commands that need no plate are dealt with first and
// return early.
int Run(const Invocation& inv, std::ostream& out, std::ostream& err) {
  if (inv.Command == "problem") {
    out << model::ProblemJson(inv.Problem ? *inv.Problem : commands::ProblemOf(inv.Fields));
    return 0;
  }
  if (inv.Command == "compliance") {
    PrintCompliance(inv, out);
    return 0;
  }
  if (inv.Command == "optimize") {
    // Exists before the run starts and, being declared first, outlives the stop token and the
    // guard. The pictures drawn in between need it.
    TextDrawing text;
    // Interrupts, a hang-up and a broken pipe end the run after its cycle.
    run::StopToken stop;
    // Declared after the token it refers to, so it is destroyed before it.
    run::InterruptGuard interrupts(stop);
    return run::Optimize(inv.Optimize, out, err, {.Stop = &stop});
  }
  commands::Plate plate;
  plate.Folder = commands::CurrentFolder();
  plate.Program = inv.Program;
  // Gen Model and Testing write the script and start the analysis: one at a
  // time in a folder, also against the window.
  esoplate::FolderLock lock;
  // Starts out empty and is filled by a move, as read-stress takes no lock. Once taken it is held
  // until Run returns, so the analysis and the picture are covered too. --no-analysis does not
  // avoid it, because the script is still written.
  if (inv.Command != "read-stress") lock = esoplate::FolderLock(plate.Folder);
  commands::Options options;
  if (inv.RunAnalysis && inv.Command != "read-stress") {
    // Checked up front so a missing program is reported before any file changes.
    analysis::CheckAnalysisProgram(plate.Program);
    // Left unset when no analysis is wanted. The function refers to `plate`, which is declared
    // earlier and so outlives `options`.
    options.RunAnalysis = [&plate] { commands::RunAnalysisAndWait(plate); };
  }
  options.ShowAliveCount = [&out](int alive) { out << "Num of Shells: " << alive << std::endl; };
  if (!inv.Png.empty()) {
    // The picture takes its colours as the window does: the user's palette,
    // else a built-in ramp rather than a black contour.
    try {
      // Done before the command runs, as the command draws with these colours. A palette that
      // cannot be loaded costs a line on stderr, not the run.
      display::LoadPalette(plate.Palette, plate.Folder);
    } catch (const esoplate::Error& e) {
      err << e.what() << "; the picture uses the built-in palette" << std::endl;
      display::UseRampPalette(plate.Palette);
    }
  }

  if (inv.Problem) {
    // One script for the analysis program: one case, every shell switchable.
    const model::Problem& p = *inv.Problem;
    // Collects all the reasons for a refusal before throwing, so the user learns of them in one
    // message. This happens ahead of the commands below, so no script has been written yet.
    std::vector<std::string> what;
    if (p.Cases.size() != 1) what.push_back(std::to_string(p.Cases.size()) + " load cases");
    for (const model::Role role : {model::Role::Solid, model::Role::Void}) {
      const long n = std::count(p.Roles.begin(), p.Roles.end(), role);
      if (n > 0) what.push_back(std::to_string(n) + (role == model::Role::Solid ? " solid shells" : " void shells"));
    }
    if (!what.empty()) {
      std::string listed;
      // Joins the parts as a sentence would, with commas and an "and" before the last: "2 load
      // cases, 3 solid shells and 4 void shells". Two parts get just the "and", a single one
      // stands alone.
      for (size_t i = 0; i < what.size(); ++i) listed += (i == 0 ? "" : i + 1 == what.size() ? " and " : ", ") + what[i];
      throw esoplate::Error(inv.Command + " writes one script for the analysis program, with one load case and "
                            "every shell designable; this problem has " + listed +
                            ". Use optimize --problem for it");
    }
    // Points into `inv`, which the caller holds for the whole of Run; nothing is copied.
    options.Problem = &p;
  }
  // The last branch takes whatever name is left. That is testing, as Parse lets no undeclared
  // command through and the others have returned above.
  if (inv.Command == "gen-model") commands::GenModel(plate, inv.Fields, options);
  else if (inv.Command == "read-stress") commands::ReadStress(plate, inv.Fields, options);
  else commands::Testing(plate, inv.Fields, options);

  // Comes last, when the command has drawn its surface. If the command throws, no picture is
  // written.
  if (!inv.Png.empty()) display::SavePngAtomically(plate.View.Surface, inv.Png);
  return 0;
}

// Nothing derived from std::exception leaves this function: each becomes one message on stderr and
// a status. The messages pass through the same escaping streams as ordinary output, which is why
// those are set up outside the try block.
int Main(const std::vector<std::string>& args, std::ostream& terminalOut, std::ostream& terminalErr) {
  // No control character from an argument, a study, a path or a file
  // reaches the terminal: they are written out as \xNN.
  esoplate::TerminalSafeBuffer outBuffer(terminalOut.rdbuf()), errBuffer(terminalErr.rdbuf());
  // The streams are declared after their buffers and so go first. The buffers' destructors then
  // pass on text that did not end in a line end, which makes each return below complete without a
  // flush.
  std::ostream out(&outBuffer), err(&errBuffer);
  // Lives outside the try block so the out-of-memory message can name the command. It is still
  // empty when Parse itself ran out, and the program's name is used instead.
  std::string command;
  try {
    Invocation inv = Parse(args);
    command = inv.Command;
    if (inv.Help) {
      out << inv.HelpText;
      return 0;
    }
    // Written before the run, where a long optimization would otherwise hide them until its end.
    // They go to stderr, so "problem ... > part.json" keeps a clean file.
    for (const std::string& notice : inv.Notices) err << "esoplate-batch: " << notice << std::endl;
    // An interrupted run exits as a shell reports a death by that signal
    // (130, 143), after its last cycle is written.
    const int signal = Run(inv, out, err);
    // SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143; 0 means the command finished
    // normally.
    return signal ? 128 + signal : 0;
  } catch (const run::Interrupted& e) {
    err << "esoplate-batch: " << e.what() << std::endl;
    // An interruption that carries no signal number ends with the ordinary failure status 1.
    return e.Signal() ? 128 + e.Signal() : 1;
  } catch (const std::bad_alloc&) {
    err << "esoplate-batch: Out of memory while running " << (command.empty() ? "esoplate-batch" : command)
        << "; a smaller mesh size needs less" << std::endl;
    return 1;
  } catch (const std::exception& e) {
    err << "esoplate-batch: " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace batch
