#include "run/study.h"

#include <fstream>
#include <optional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "analysis/script_writer.h"
#include "base/error.h"
#include "base/text.h"
#include "model/convert.h"

namespace run {

namespace {

using Json = nlohmann::ordered_json;

Json Labels(const std::array<std::string, 4>& labels) {
  Json list = Json::array();
  for (const auto& l : labels) list.push_back(esoplate::StrToInt(l));
  return list;
}

// A value as a complaint shows it: JSON, escaped and cut when long.
std::string Shown(const Json& v) { return esoplate::Shortened(v.dump()); }

// Reads one study's values, naming the file and the key in every complaint.
class Reader {
public:
  explicit Reader(std::string name) : name_(std::move(name)) {}

  [[noreturn]] void Fail(const std::string& what) const {
    throw esoplate::Error("The study file \"" + esoplate::Printable(name_) + "\": " + what);
  }
  const Json& Object(const Json& parent, const char* key) const {
    const Json& v = parent.at(key);
    if (!v.is_object()) Fail(esoplate::Quoted(key) + " must be an object");
    return v;
  }
  double Number(const Json& v, const std::string& key) const {
    if (!v.is_number()) Fail(esoplate::Quoted(key) + " must be a number, not " + Shown(v));
    return v.get<double>();
  }
  std::optional<double> Optional(const Json& v, const std::string& key) const {
    if (v.is_null()) return std::nullopt;
    return Number(v, key);
  }
  int Integer(const Json& v, const std::string& key) const {
    if (!v.is_number_integer()) Fail(esoplate::Quoted(key) + " must be a whole number, not " + Shown(v));
    return v.get<int>();
  }
  std::string Text(const Json& v, const std::string& key) const {
    if (!v.is_string()) Fail(esoplate::Quoted(key) + " must be text, not " + Shown(v));
    return v.get<std::string>();
  }
  bool Flag(const Json& v, const std::string& key) const {
    if (!v.is_boolean()) Fail(esoplate::Quoted(key) + " must be true or false, not " + Shown(v));
    return v.get<bool>();
  }
  std::array<std::string, 4> Labels(const Json& v, const std::string& key) const {
    if (!v.is_array() || v.size() > 4) Fail(esoplate::Quoted(key) + " must be a list of at most four shell labels");
    std::array<std::string, 4> labels = {"0", "0", "0", "0"};
    for (size_t i = 0; i < v.size(); ++i) labels[i] = std::to_string(Integer(v[i], key));
    return labels;
  }

private:
  std::string name_;
};

}  // namespace

std::string ProgramVersion() { return ESOPLATE_VERSION; }

std::string StudyJson(const OptimizeSettings& s, const std::string& palette) {
  Json study;
  study["program"] = "esoplate-batch";
  study["version"] = ProgramVersion();
  study["command"] = "optimize";
  study["plate"] = {{"nx", esoplate::StrToInt(s.Fields.Nx)},
                    {"ny", esoplate::StrToInt(s.Fields.Ny)},
                    {"supports", Labels(s.Fields.Supports)},
                    {"loads", Labels(s.Fields.Loads)},
                    {"direction", analysis::DirectionCaptions.at(size_t(s.Fields.Direction))}};
  study["palette"] = palette;
  // Values left to the method's default are written as null.
  auto optional = [](const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); };
  study["options"] = {
      {"method", s.Method},
      {"rr", s.RR0},
      {"er", optional(s.ER)},
      {"filter-radius", optional(s.FilterRadius)},
      {"max-add", s.MaxAdd},
      {"tolerance", s.Tolerance},
      {"target-fraction", s.TargetFraction},
      {"target-shells", s.TargetShells},
      {"max-cycles", s.MaxCycles},
      {"keep", s.Keep},
      {"out", s.Out},
      {"analysis-program", s.Program},
      {"pictures", s.Pictures},
      {"paraview", ParaViewSeriesText(s.ParaView.value_or(ParaViewSeries::Every))},
  };
  return study.dump(2) + "\n";
}

OptimizeSettings ParseStudy(const std::string& text, const std::string& name) {
  const Reader r(name);
  Json study;
  try {
    study = Json::parse(text);
  } catch (const Json::parse_error& e) {
    r.Fail(std::string("not JSON (") + e.what() + ")");
  }
  if (!study.is_object()) r.Fail("not a study");
  if (study.contains("command") && study["command"] != "optimize")
    r.Fail("a study of " + Shown(study["command"]) + ", not of optimize");

  OptimizeSettings s;
  if (study.contains("plate")) {
    for (const auto& [key, v] : r.Object(study, "plate").items()) {
      if (key == "nx") s.Fields.Nx = std::to_string(r.Integer(v, key));
      else if (key == "ny") s.Fields.Ny = std::to_string(r.Integer(v, key));
      else if (key == "supports") s.Fields.Supports = r.Labels(v, key);
      else if (key == "loads") s.Fields.Loads = r.Labels(v, key);
      else if (key == "direction") {
        try {
          s.Fields.Direction = analysis::DirectionFromCaption(r.Text(v, key));
        } catch (const esoplate::Error& e) {
          r.Fail(e.what());
        }
      } else r.Fail("unknown plate value " + esoplate::Quoted(key));
    }
  }
  if (study.contains("options")) {
    for (const auto& [key, v] : r.Object(study, "options").items()) {
      if (key == "method") s.Method = r.Text(v, key);
      else if (key == "rr") s.RR0 = r.Number(v, key);
      else if (key == "er") s.ER = r.Optional(v, key);
      else if (key == "filter-radius") s.FilterRadius = r.Optional(v, key);
      else if (key == "max-add") s.MaxAdd = r.Number(v, key);
      else if (key == "tolerance") s.Tolerance = r.Number(v, key);
      else if (key == "target-fraction") s.TargetFraction = r.Number(v, key);
      else if (key == "target-shells") s.TargetShells = r.Integer(v, key);
      else if (key == "max-cycles") s.MaxCycles = r.Integer(v, key);
      else if (key == "keep") s.Keep = r.Flag(v, key);
      else if (key == "out") s.Out = r.Text(v, key);
      else if (key == "analysis-program") s.Program = r.Text(v, key);
      else if (key == "pictures") s.Pictures = r.Text(v, key);
      else if (key == "paraview") {
        try {
          s.ParaView = ParaViewSeriesFromText(r.Text(v, key));
        } catch (const esoplate::Error& e) {
          r.Fail(e.what());
        }
      } else r.Fail("unknown option " + esoplate::Quoted(key));
    }
  }
  return s;
}

OptimizeSettings ReadStudy(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw esoplate::Error("Cannot open the study file \"" + path + "\"");
  std::ostringstream text;
  text << in.rdbuf();
  return ParseStudy(text.str(), path);
}

}  // namespace run
