/*
 * Turns a run's settings into the text of study.json and back, and describes the optimization
 * methods as JSON. ReadStudy loads a file within a size limit and passes its text to ParseStudy,
 * which checks size and nesting before parsing, then reads the top-level values, the plate and the
 * options in that order. ParseStudy complains through Reader, which puts the study's name in front
 * of each message. Unknown keys are refused, so a key added to StudyJson needs its branch in
 * ParseStudy and its entry in the key lists as well.
 */
#include "run/study.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "analysis/script_writer.h"
#include "base/error.h"
#include "base/text.h"
#include "model/convert.h"
#include "model/grid.h"
#include "model/problem_file.h"

namespace run {

namespace {

using Json = nlohmann::ordered_json;

// Text from a study as a message may quote it: at most this many bytes.
constexpr size_t kQuotedBytes = 60;

// The settings hold labels as text while the study holds numbers; Reader::Labels is the way back.
Json Labels(const std::array<std::string, 4>& labels) {
  Json list = Json::array();
  for (const auto& l : labels) list.push_back(esoplate::StrToInt(l));
  return list;
}

// `text` cut to `bytes` (not inside a UTF-8 sequence), with "..." when cut.
std::string Cut(const std::string& text, size_t bytes = kQuotedBytes) {
  if (text.size() <= bytes) return text;
  // When byte n continues a UTF-8 character, n moves back to that character's first byte, which is
  // then left out too. A two-byte character at bytes 59 and 60 leaves 59 bytes before the "...".
  size_t n = bytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n) + "...";
}

// A key or a text value as a message quotes it.
std::string Quote(const std::string& text) { return esoplate::Quoted(Cut(text)); }

// A value as a message shows it: never the whole of a list or an object.
std::string Shown(const Json& v) {
  // Cut comes before Printable, so an escape sequence is never split and the limit counts bytes of
  // the original text.
  if (v.is_string()) return "\"" + esoplate::Printable(Cut(v.get<std::string>())) + "\"";
  if (v.is_array()) return "a list";
  if (v.is_object()) return "an object";
  return v.dump();  // a number, true, false or null: short
}

// How deep the brackets of JSON text nest (outside strings), as soon as it
// passes `limit`: the parser and the messages never meet deeper text.
int Depth(const std::string& text, int limit) {
  // `{"a":[1]}` gives 2. The result is exact up to `limit`; beyond it the scan stops at limit + 1,
  // which is all the caller needs to know.
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string
      // and brackets after it are still taken as text.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) break;
    } else if (c == ']' || c == '}') {
      // A stray closing bracket can take the count below zero. The parser fails at that same
      // bracket, so the low count for what follows does not matter.
      --depth;
    }
  }
  return deepest;
}

// Levenshtein distance in bytes, kept in a single row: before pass i, row[j] is the distance from
// the first i - 1 bytes of `a` to the first j bytes of `b`. "keap" against "keep" gives 1, for one
// replaced letter.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is saved before it is overwritten, because the next column needs it as its
      // diagonal neighbour.
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// The known key nearest to `key`.
std::string Nearest(const std::string& key, const std::vector<std::string>& known) {
  const std::string k = key.substr(0, 64);  // a long key is far from all of them anyway
  std::string best;
  size_t distance = SIZE_MAX;
  for (const std::string& candidate : known) {
    const size_t d = EditDistance(k, candidate);
    // Strictly smaller, so among equally near keys the one listed first is suggested.
    if (d < distance) distance = d, best = candidate;
  }
  return best;
}

// "0.1.2" as numbers; empty when it is not one.
std::vector<long> VersionNumbers(const std::string& text) {
  std::vector<long> numbers;
  size_t start = 0;
  // `<=` lets a trailing dot through to the empty-part test: "1." leaves start at 2, the text's
  // size, and is refused there. A text of more than eight parts leaves the loop and gives an empty
  // result.
  while (start <= text.size() && numbers.size() < 8) {
    size_t dot = text.find('.', start);
    const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // Six digits at most keep stol within range, and testing for digits first rules out the signs
    // and spaces it would accept.
    if (part.empty() || part.size() > 6 || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return {};
    numbers.push_back(std::stol(part));
    if (dot == std::string::npos) return numbers;
    start = dot + 1;
  }
  return {};
}

// Reads one study's values, naming the file and the key in every complaint.
class Reader {
public:
  explicit Reader(std::string name) : name_(std::move(name)) {}

  // Ends the parse by throwing; being noreturn, it lets the readers below use a value straight
  // after their check.
  [[noreturn]] void Fail(const std::string& what) const {
    throw esoplate::Error("The study file \"" + esoplate::Printable(Cut(name_, 200)) + "\": " + what);
  }
  [[noreturn]] void Unknown(const std::string& what, const std::string& key, const std::vector<std::string>& known) const {
    Fail("unknown " + what + " " + Quote(key) + "; the nearest known one is '" + Nearest(key, known) + "'");
  }
  // `key` must be present, since at() would otherwise throw the JSON library's own exception;
  // callers test contains() first.
  const Json& Object(const Json& parent, const char* key) const {
    const Json& v = parent.at(key);
    if (!v.is_object()) Fail("'" + std::string(key) + "' must be an object");
    return v;
  }
  // Whole numbers pass as well, so 1 is read as 1.0.
  double Number(const Json& v, const std::string& key) const {
    if (!v.is_number()) Fail(Quote(key) + " must be a number, not " + Shown(v));
    return v.get<double>();
  }
  // Tests the JSON type, not the value: 3.0 is a floating-point number and is refused. Unsigned
  // values are compared as unsigned, so one above the signed 64-bit range is not mistaken for a
  // negative number.
  int Integer(const Json& v, const std::string& key) const {
    if (!v.is_number_integer()) Fail(Quote(key) + " must be a whole number, not " + Shown(v));
    // Checked before it is narrowed: 4294967298 must not become 2.
    const bool fits = v.is_number_unsigned() ? v.get<uint64_t>() <= uint64_t(INT_MAX)
                                              : v.get<int64_t>() >= INT_MIN && v.get<int64_t>() <= INT_MAX;
    if (!fits) Fail(Quote(key) + " is out of range: " + Shown(v));
    return v.get<int>();
  }
  std::string Text(const Json& v, const std::string& key) const {
    if (!v.is_string()) Fail(Quote(key) + " must be text, not " + Shown(v));
    return v.get<std::string>();
  }
  bool Flag(const Json& v, const std::string& key) const {
    if (!v.is_boolean()) Fail(Quote(key) + " must be true or false, not " + Shown(v));
    return v.get<bool>();
  }
  std::array<std::string, 4> Labels(const Json& v, const std::string& key) const {
    if (!v.is_array() || v.size() > 4) Fail(Quote(key) + " must be a list of at most four shell labels");
    // Missing places become "0": a list of 5 and 7 gives "5", "7", "0", "0", and an empty list
    // gives four zeros.
    std::array<std::string, 4> labels = {"0", "0", "0", "0"};
    for (size_t i = 0; i < v.size(); ++i) labels[i] = std::to_string(Integer(v[i], key));
    return labels;
  }
  // A method's option: of its kind and in its range; null leaves it out.
  std::optional<double> Option(const Json& v, const std::string& key, const optimization::OptionDescription& o) const {
    if (v.is_null()) return std::nullopt;
    // A whole option goes through Integer, so 2.5 is refused before its range is looked at; the
    // int then fits a double exactly.
    const double value = o.Kind == optimization::OptionKind::Whole ? Integer(v, key) : Number(v, key);
    const std::string complaint = o.Complaint(value);
    if (!complaint.empty()) Fail(Quote(key) + " " + complaint + ", not " + Shown(v));
    return value;
  }

private:
  std::string name_;
};

// These lists only feed the suggestion in a complaint. Which keys are accepted is decided by the
// branches of ParseStudy, so the two must be kept in step.
const std::vector<std::string> kTopKeys = {"program", "version", "command", "plate", "problem", "palette", "options",
                                           "start-design"};
const std::vector<std::string> kStartKeys = {"file", "alive"};
const std::vector<std::string> kPlateKeys = {"nx", "ny", "supports", "loads", "direction"};
const std::vector<std::string> kCommonKeys = {"method", "target-fraction", "target-shells", "max-cycles", "keep",
                                              "out", "analysis-program", "pictures", "paraview", "stress-limit"};

}  // namespace

// Must stay dotted numbers: ParseStudy compares them with a study's version, and a text
// VersionNumbers cannot read would count as all zeros there.
std::string ProgramVersion() { return ESOPLATE_VERSION; }

// ordered_json keeps the keys in the order they are assigned here. The study gets either "plate"
// or "problem", never both, because ParseStudy refuses a study that has the two.
std::string StudyJson(const OptimizeSettings& s, const std::string& palette) {
  Json study;
  study["program"] = "esoplate-batch";
  study["version"] = ProgramVersion();
  study["command"] = "optimize";
  // A run of the fields records them; a run of a problem its problem, below.
  if (!s.Problem)
    study["plate"] = {{"nx", esoplate::StrToInt(s.Fields.Nx)},
                      {"ny", esoplate::StrToInt(s.Fields.Ny)},
                      {"supports", Labels(s.Fields.Supports)},
                      {"loads", Labels(s.Fields.Loads)},
                      {"direction", analysis::DirectionCaptions.at(size_t(s.Fields.Direction))}};
  study["palette"] = palette;
  Json options;
  options["method"] = s.Method;
  // The methods' options in the order they are described; those left out
  // are left to the method's default.
  const optimization::MethodDescription* method = optimization::FindMethod(s.Method);
  for (const std::string& key : optimization::OptionKeys()) {
    const auto it = s.Options.find(key);
    // Leaving the key out, rather than writing the default's value, keeps the choice with the
    // method when the study is read again.
    if (it == s.Options.end()) continue;
    const optimization::OptionDescription* o = optimization::FindOption(key, method);
    // Values are stored as doubles, and a double 3 would be written as 3.0, which Reader::Integer
    // refuses; the cast writes it as 3.
    if (o->Kind == optimization::OptionKind::Whole) options[key] = static_cast<long long>(it->second);
    else options[key] = it->second;
  }
  options["target-fraction"] = s.TargetFraction;
  options["target-shells"] = s.TargetShells;
  options["max-cycles"] = s.MaxCycles;
  // Written only when set, because ParseStudy reads this key with Number, which does not take
  // null.
  if (s.StressLimit) options["stress-limit"] = *s.StressLimit;
  options["keep"] = s.Keep;
  // For information only: a replay takes both from its command line.
  options["out"] = s.Out;
  options["analysis-program"] = s.Program;
  options["pictures"] = s.Pictures;
  // An unset series setting is recorded as "every", so reading the study back gives an explicit
  // setting.
  options["paraview"] = ParaViewSeriesText(s.ParaView.value_or(ParaViewSeries::Every));
  study["options"] = options;
  // The start design itself, as runs of alive labels ("1-40 45 47-60"):
  // its file may change.
  if (s.StartAlive) {
    std::string runs;
    const std::vector<int>& alive = *s.StartAlive;
    // The labels must be ascending, as ParseStudy refuses others. For 1, 2, 3, 7 the first pass
    // moves j to the label 3 and writes "1-3"; the second finds no neighbour and writes "7",
    // giving "1-3 7".
    for (size_t i = 0; i < alive.size();) {
      size_t j = i;
      while (j + 1 < alive.size() && alive[j + 1] == alive[j] + 1) ++j;
      runs += (runs.empty() ? "" : " ") + std::to_string(alive[i]) + (j > i ? "-" + std::to_string(alive[j]) : "");
      i = j + 1;
    }
    study["start-design"] = {{"file", s.StartDesignFile}, {"alive", runs}};
  }
  std::string text = study.dump(2);
  if (!s.Problem) return text + "\n";
  // The problem as its own file writes it (lists packed in lines), last.
  std::string problem = model::ProblemJson(*s.Problem);
  while (!problem.empty() && problem.back() == '\n') problem.pop_back();
  // Indents every line after the first by two spaces to match its place in the study. The search
  // resumes at + 3, past the newline and the two spaces just inserted.
  for (size_t at = problem.find('\n'); at != std::string::npos; at = problem.find('\n', at + 3))
    problem.insert(at + 1, "  ");
  // Opens the finished object again: the last brace and the newline before it go, then the problem
  // is added as a final member and the brace is put back. The comma is right because members
  // always precede it.
  text.erase(text.rfind('}'));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text + ",\n  \"problem\": " + problem + "\n}\n";
}

// Keys that are absent leave the settings at their defaults. `name` serves both the messages and,
// through its parent folder, the problem's masks, so it should be the study's path.
Study ParseStudy(const std::string& text, const std::string& name) {
  const Reader r(name);
  // Repeats ReadStudy's limit for callers that pass text directly; the shift turns bytes into MB.
  if (text.size() > MaxStudyBytes) r.Fail("larger than " + std::to_string(MaxStudyBytes >> 20) + " MB");
  if (Depth(text, MaxStudyDepth) > MaxStudyDepth) r.Fail("nested deeper than " + std::to_string(MaxStudyDepth) + " levels");
  Json study;
  try {
    study = Json::parse(text);
  } catch (const Json::exception& e) {
    // The parser's words quote the text: cut, control characters escaped.
    r.Fail("not JSON (" + esoplate::Printable(Cut(e.what(), 160)) + ")");
  }
  if (!study.is_object()) r.Fail("not a study");

  Study result;
  OptimizeSettings& s = result.Settings;
  // Only keys that are present are checked, so a study without "program" or "version" is accepted.
  for (const auto& [key, v] : study.items()) {
    if (key == "program") {
      if (r.Text(v, key) != "esoplate-batch") r.Fail("a study of " + Shown(v) + ", not of esoplate-batch");
    } else if (key == "version") {
      const std::vector<long> version = VersionNumbers(r.Text(v, key));
      if (version.empty()) r.Fail("'version' must be a version such as \"" + ProgramVersion() + "\", not " + Shown(v));
      std::vector<long> own = VersionNumbers(ProgramVersion());
      // Vectors compare element by element, and a longer one wins when the rest is equal. Padding
      // makes an own version 1.2 equal to a study's 1.2.0 instead of older, so that study is not
      // refused.
      own.resize(std::max(own.size(), version.size()), 0);
      if (version > own)
        r.Fail("written by version " + Shown(v) + ", newer than this program's " + ProgramVersion());
    } else if (key == "command") {
      if (!v.is_string() || v.get<std::string>() != "optimize") r.Fail("a study of " + Shown(v) + ", not of optimize");
    } else if (key == "palette") {
      r.Text(v, key);  // recorded, not restored
    } else if (key == "problem") {
      // Checked by the problem file's own reader; masks are taken from the
      // study's folder.
      if (!v.is_object()) r.Fail("'problem' must be an object, not " + Shown(v));
      // Looks at the whole study rather than at the keys seen so far, so the order of the two does
      // not matter.
      if (study.contains("plate")) r.Fail("'plate' and 'problem' are two plates; a study has one of them");
      const std::string folder = std::filesystem::path(name).parent_path().string();
      try {
        // The problem reader takes text, so the parsed value is written out again for it.
        s.Problem = model::ParseProblem(v.dump(), name, folder);
      } catch (const esoplate::Error& e) {
        // "The problem file "name": mesh.nx: ..." told as the study's.
        const std::string what = e.what();
        // Must match the start of the problem reader's messages exactly; if it does not, the
        // message is kept whole, with both file names in it.
        const std::string head = "The problem file \"" + esoplate::Printable(name) + "\": ";
        r.Fail("in 'problem': " + (what.rfind(head, 0) == 0 ? what.substr(head.size()) : what));
      }
    } else if (key == "start-design") {
      if (!v.is_object()) r.Fail("'start-design' must be an object, not " + Shown(v));
      // Set before the values are read, so a start design without labels gives an empty list,
      // which differs from having no start design.
      s.StartAlive.emplace();
      for (const auto& [k, w] : v.items()) {
        if (k == "file") {
          s.StartDesignFile = r.Text(w, k);
        } else if (k == "alive") {
          const std::string text = r.Text(w, k);
          // No plate has more shells than the largest mesh size squared.
          constexpr long most = long(model::MaxMeshSize) * model::MaxMeshSize;
          size_t at = 0;
          while (at < text.size()) {
            if (text[at] == ' ') {
              ++at;
              continue;
            }
            // find gives npos for the last run, and min turns that into the end of the text.
            const size_t end = std::min(text.find(' ', at), text.size());
            const std::string run = text.substr(at, end - at);
            at = end;
            const size_t dash = run.find('-');
            // -1 marks a part that could not be read; the range test below then refuses it along
            // with labels out of order.
            long first = -1, last = -1;
            try {
              size_t used = 0;
              first = std::stol(run.substr(0, dash), &used);
              // stol stops quietly at the first character it cannot use. For "12x" it uses 2 of 3
              // characters, so the run is refused instead of being read as 12.
              if (used != std::min(dash, run.size())) first = -1;
              last = dash == std::string::npos ? first : std::stol(run.substr(dash + 1), &used);
              // In "1-40" the part after the dash has 4 - 1 - 1 = 2 characters, and both must be
              // used.
              if (dash != std::string::npos && used != run.size() - dash - 1) last = -1;
            } catch (const std::exception&) {
              first = -1;
            }
            // Starting each run above the last stored label rules out duplicates and overlaps, and
            // 0 for an empty list makes 1 the lowest label. After "1-40", 45 is accepted and 40 is
            // not.
            const long after = s.StartAlive->empty() ? 0 : s.StartAlive->back();
            // Checked before the loop that adds the labels, so a huge run end cannot fill the
            // memory and each label fits an int.
            if (first <= after || last < first || last > most)
              r.Fail("'alive' must be ascending labels and runs from 1 such as \"1-40 45\", not " +
                     Quote(run));
            for (long e = first; e <= last; ++e) s.StartAlive->push_back(int(e));
          }
        } else {
          r.Unknown("start-design value", k, kStartKeys);
        }
      }
    } else if (key != "plate" && key != "options") {
      r.Unknown("key", key, kTopKeys);
    }
  }

  if (study.contains("plate")) {
    for (const auto& [key, v] : r.Object(study, "plate").items()) {
      if (key == "nx") s.Fields.Nx = std::to_string(r.Integer(v, key));
      else if (key == "ny") s.Fields.Ny = std::to_string(r.Integer(v, key));
      else if (key == "supports") s.Fields.Supports = r.Labels(v, key);
      else if (key == "loads") s.Fields.Loads = r.Labels(v, key);
      else if (key == "direction") {
        const std::string direction = r.Text(v, key);
        try {
          // Cut first, so a message that repeats the caption stays short; an overlong caption ends
          // in "..." when it is looked up.
          s.Fields.Direction = analysis::DirectionFromCaption(Cut(direction));
        } catch (const esoplate::Error& e) {
          r.Fail(e.what());
        }
      } else r.Unknown("plate value", key, kPlateKeys);
    }
  }
  if (study.contains("options")) {
    const Json& options = r.Object(study, "options");
    // The method first: its options are checked by its description.
    const optimization::MethodDescription* method = &optimization::DefaultMethod();
    if (options.contains("method")) {
      s.Method = r.Text(options["method"], "method");
      method = optimization::FindMethod(s.Method);
      if (!method) r.Fail("unknown method " + Quote(s.Method) + "; use " + optimization::MethodNames());
    }
    // Holds the options of all methods, since it is used only to suggest a key; whether an option
    // is accepted depends on the chosen method.
    std::vector<std::string> known = kCommonKeys;
    for (const std::string& k : optimization::OptionKeys()) known.push_back(k);
    for (const auto& [key, v] : options.items()) {
      if (key == "method") continue;
      // The method's own options are tried before the common ones. A null removes any value
      // already in the settings, which leaves the option to the method's default.
      if (const optimization::OptionDescription* o = optimization::FindOption(key, method)) {
        if (const std::optional<double> value = r.Option(v, key, *o)) s.Options[key] = *value;
        else s.Options.erase(key);
      } else if (key == "target-fraction") s.TargetFraction = r.Number(v, key);
      else if (key == "target-shells") s.TargetShells = r.Integer(v, key);
      else if (key == "max-cycles") s.MaxCycles = r.Integer(v, key);
      else if (key == "stress-limit") s.StressLimit = r.Number(v, key);
      else if (key == "keep") s.Keep = r.Flag(v, key);
      else if (key == "out") result.Out = r.Text(v, key);
      else if (key == "analysis-program") result.Program = r.Text(v, key);
      else if (key == "pictures") {
        s.Pictures = r.Text(v, key);
        if (s.Pictures != "every" && s.Pictures != "last" && s.Pictures != "none" && !s.Pictures.empty())
          r.Fail("'pictures' must be every, last or none, not " + Shown(v));
      } else if (key == "paraview") {
        try {
          // The text is cut before the lookup for the same reason as the direction's.
          s.ParaView = ParaViewSeriesFromText(Cut(r.Text(v, key)));
        } catch (const esoplate::Error& e) {
          r.Fail(e.what());
        }
      } else r.Unknown("option", key, known);
    }
  }
  return result;
}

Study ReadStudy(const std::string& path) {
  const std::string shown = esoplate::Printable(Cut(path, 200));
  // Non-blocking: opening a FIFO must not wait for a writer; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw esoplate::Error("Cannot open the study file \"" + shown + "\". " + std::strerror(errno));
  // Closes the descriptor on every way out, including the throws below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Asks about the open descriptor, not the path, so the type and size belong to the very file
  // that is read even if the path is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw esoplate::Error("Cannot read the study file \"" + shown + "\". " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw esoplate::Error("The study file \"" + shown + "\" is not a regular file");
  const std::string tooLarge =
      "The study file \"" + shown + "\" is larger than " + std::to_string(MaxStudyBytes >> 20) + " MB";
  if (size_t(st.st_size) > MaxStudyBytes) throw esoplate::Error(tooLarge);
  // Read to one byte past the limit: the file may have grown since.
  std::string text(MaxStudyBytes + 1, '\0');
  size_t got = 0;
  // read may return less than asked for, so it is repeated until it gives 0 at the end of the file
  // or the buffer is full; a call interrupted by a signal is simply tried again.
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw esoplate::Error("Cannot read the study file \"" + shown + "\". " + std::strerror(errno));
    if (n == 0) break;
    got += size_t(n);
  }
  if (got > MaxStudyBytes) throw esoplate::Error(tooLarge);
  // The buffer was filled with zero bytes to its full size; those past the data must go, or the
  // parser would meet them after the JSON.
  text.resize(got);
  return ParseStudy(text, path);
}

std::string DescribeMethods() {
  // JSON has no infinity, so an option without a bound on one side shows null there.
  auto bound = [](double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); };
  Json methods = Json::array();
  for (const optimization::MethodDescription& m : optimization::Methods()) {
    Json options = Json::array();
    // AboveMin and BelowMax mark bounds that are themselves excluded, so they are negated for the
    // "included" keys.
    for (const optimization::OptionDescription& o : m.Options)
      options.push_back({{"key", o.Key},
                         {"kind", o.Kind == optimization::OptionKind::Whole ? "whole" : "number"},
                         {"default", o.Default},
                         {"min", bound(o.Min)},
                         {"min-included", !o.AboveMin},
                         {"max", bound(o.Max)},
                         {"max-included", !o.BelowMax},
                         {"range", o.RangeText()},
                         {"placeholder", o.Placeholder},
                         {"label", o.Label},
                         {"help", o.Help}});
    methods.push_back({{"name", m.Name},
                       {"step", m.StepLabel},
                       {"description", m.Description},
                       {"needs-target", m.NeedsTarget},
                       {"options", options}});
  }
  Json describe;
  describe["program"] = "esoplate-batch";
  describe["version"] = ProgramVersion();
  describe["default"] = optimization::DefaultMethod().Name;
  describe["methods"] = methods;
  return describe.dump(2) + "\n";
}

}  // namespace run
