/*
 * Reads back the script and the CSV tables of a results folder as plain text. Lines are cut into
 * trimmed views, and cells become numbers only after their column is known from the header.
 * Missing or unreadable history gives empty results, while a bad shells table or a script of
 * another mesh size throws esoplate::Error. RowOfShells links the two tables by alive count and
 * largest stress.
 */
#include "window/result_files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "analysis/script_writer.h"
#include "base/error.h"
#include "base/files.h"
#include "model/convert.h"

namespace window {

namespace {

// The result is a view into the caller's text, which must outlive it. Files here are opened in
// binary mode, so a CRLF line still ends in '\r' and loses it here.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Empty parts are kept, so a cell's index still matches its header's: "a,,b" gives three parts and
// an empty line gives one empty part.
std::vector<std::string_view> Split(std::string_view line, char at) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t end = line.find(at, start);
    parts.push_back(Trim(line.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool StartsWithNode(std::string_view line) { return line.substr(0, 5) == "node "; }

// "node N x y z" of our scripts: the grid's corner and the node count agree.
std::optional<MeshSize> MeshOfLastNode(std::string_view line) {
  std::vector<std::string_view> t;
  // Runs of spaces leave empty parts, which are dropped so that the positions below are those of
  // the words.
  for (std::string_view part : Split(Trim(line), ' '))
    if (!part.empty()) t.push_back(part);
  double n = 0, x = 0, z = 0;
  if (t.size() != 5 || !esoplate::TryStrToFloat(t[1], n) || !esoplate::TryStrToFloat(t[2], x) ||
      !esoplate::TryStrToFloat(t[4], z))
    return std::nullopt;
  // Grid nodes lie 100 apart, numbered from 1 to the far corner: x = 600 and z = 400 give 6 by 4
  // shells, so n must be 7 * 5 = 35. The product is taken in double so that it cannot overflow an
  // int.
  MeshSize mesh{int(std::lround(x / 100)), int(std::lround(z / 100))};
  if (mesh.Nx < 1 || mesh.Ny < 1 || std::abs(x - 100.0 * mesh.Nx) > 1e-6 || std::abs(z - 100.0 * mesh.Ny) > 1e-6 ||
      n != double(mesh.Nx + 1) * (mesh.Ny + 1))
    return std::nullopt;
  return mesh;
}

}  // namespace

std::optional<MeshSize> ScriptMeshSize(const std::string& folder) {
  std::ifstream in(esoplate::JoinPath(folder, analysis::ScriptFileName), std::ios::binary);
  if (!in) return std::nullopt;
  // The node lines come first; reading stops at the first line after them.
  std::string last, line;
  bool inNodes = false;
  while (std::getline(in, line)) {
    if (StartsWithNode(line)) {
      inNodes = true;
      // Swapping keeps the newest node line without a copy; getline then overwrites what was left
      // in `line`.
      last.swap(line);
    } else if (inNodes) {
      break;
    }
  }
  if (!inNodes) return std::nullopt;
  return MeshOfLastNode(last);
}

void CheckResultsBelongTo(const std::string& folder, MeshSize fields) {
  std::optional<MeshSize> script = ScriptMeshSize(folder);
  // A script whose last node line does not fit the expected layout also passes, since there is no
  // size to compare.
  if (!script || *script == fields) return;
  auto size = [](MeshSize m) { return std::to_string(m.Nx) + " \u00d7 " + std::to_string(m.Ny); };
  throw esoplate::Error("The results in this folder are for a " + size(*script) + " plate; press Gen Model for " +
                        size(fields));
}

namespace {

run::HistoryRow HistoryRowOf(std::string_view header, std::string_view text) {
  std::vector<std::string_view> names = Split(Trim(header), ','), values = Split(Trim(text), ',');
  std::map<std::string_view, double> byName;
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
    double v = 0;
    // A cell that is not a number, or is missing from a short row, gets no entry, so `get` returns
    // 0 for it.
    if (esoplate::TryStrToFloat(values[i], v)) byName[names[i]] = v;
  }
  auto get = [&](std::string_view name) {
    auto it = byName.find(name);
    return it == byName.end() ? 0.0 : it->second;
  };
  run::HistoryRow row;
  row.Cycle = int(get("cycle"));
  row.RR = get("rr");
  row.Alive = int(get("alive"));
  row.Fraction = get("fraction");
  row.MaxStress = get("max_stress");
  row.Compliance = get("compliance");
  row.Seconds = get("seconds");
  return row;
}

}  // namespace

std::vector<run::HistoryRow> ReadHistoryRows(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string header, line;
  std::vector<run::HistoryRow> rows;
  if (!in || !std::getline(in, header)) return rows;
  while (std::getline(in, line))
    if (!Trim(line).empty()) rows.push_back(HistoryRowOf(header, line));
  return rows;
}

bool ReadLastHistoryRow(const std::string& path, run::HistoryRow& row) {
  const std::vector<run::HistoryRow> rows = ReadHistoryRows(path);
  if (rows.empty()) return false;
  row = rows.back();
  return true;
}

// Searches from the newest row back, so the latest of several matches wins. The tolerance is
// relative above 1 and absolute below: a stress of 250 may differ by 2.5e-6. The pointer is into
// `rows` and holds only while that vector is unchanged.
const run::HistoryRow* RowOfShells(const std::vector<run::HistoryRow>& rows, int alive, double misesMax) {
  // The history holds ten significant digits of the largest stress.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (it->Alive == alive && std::abs(it->MaxStress - misesMax) <= 1e-8 * std::max(1.0, std::abs(misesMax)))
      return &*it;
  return nullptr;
}

int ReadShellsCsv(const std::string& path, model::Grid& grid) { return ReadShellsCsv(path, grid, "mises"); }

int ReadShellsCsv(const std::string& path, model::Grid& grid, const std::string& misesColumn) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw esoplate::Error("Cannot open file \"" + path + "\". " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  std::string_view rest(all);
  // Always throws; the int return type only lets callers write `return fail(...)`.
  auto fail = [&](const std::string& why) -> int { throw esoplate::Error("\"" + path + "\" " + why); };
  size_t end = rest.find('\n');
  // Without a line break the header stays empty and is refused below, so `end` is a real position
  // when the header line is removed.
  const std::vector<std::string_view> header =
      end == std::string_view::npos ? std::vector<std::string_view>{} : Split(Trim(rest.substr(0, end)), ',');
  if (header.size() < 4 || header[0] != "label" || header[1] != "alive" || header[2] != "mises" || header[3] != "ratio")
    return fail("is not a shells table (label,alive,mises,ratio)");
  // The search starts at the third column, so "label" and "alive" can never be taken as the
  // stress.
  size_t column = 2;
  while (column < header.size() && header[column] != misesColumn) ++column;
  if (column == header.size()) return fail("has no column " + misesColumn);
  rest.remove_prefix(end + 1);
  int rows = 0, alive = 0;
  double largest = 0;
  while (!rest.empty()) {
    end = rest.find('\n');
    std::string_view line = Trim(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.empty()) continue;
    std::vector<std::string_view> v = Split(line, ',');
    double label = 0, isAlive = 0, mises = 0, ratio = 0;
    // The chosen column may lie beyond the fourth, so a row needs at least column + 1 cells.
    if (v.size() < std::max<size_t>(4, column + 1) || !esoplate::TryStrToFloat(v[0], label) ||
        !esoplate::TryStrToFloat(v[1], isAlive) || !esoplate::TryStrToFloat(v[column], mises) ||
        !esoplate::TryStrToFloat(v[3], ratio))
      return fail("has a bad row: " + std::string(line));
    ++rows;
    // Labels must run 1, 2, 3 … without gaps, and the upper bound is checked before the label's
    // row is used as an index.
    if (label != rows || rows > grid.ShellCount)
      return fail("does not belong to a plate of " + std::to_string(grid.ShellCount) + " shells");
    // Shells are indexed from 1. Rows are stored as they are read, so a later failure leaves the
    // earlier ones changed in the grid.
    model::TShell& s = grid.Shells[size_t(rows)];
    s.Alive = isAlive != 0;
    s.Mises = mises;
    s.Ratio = ratio;
    alive += s.Alive ? 1 : 0;
    if (s.Alive) largest = std::max(largest, mises);
  }
  if (rows != grid.ShellCount)
    return fail("holds " + std::to_string(rows) + " shells, not " + std::to_string(grid.ShellCount));
  // One case's ratios are to that case's largest stress, as the envelope's are to its own.
  if (column != 2)
    for (int e = 1; e <= grid.ShellCount; ++e) {
      model::TShell& s = grid.Shells[size_t(e)];
      // With a largest alive stress of 200, a shell at 50 gets 0.25. The test avoids dividing by
      // zero when no alive shell is stressed.
      s.Ratio = largest > 0 ? s.Mises / largest : 0;
    }
  return alive;
}

int ShellsCsvCases(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return 0;
  int cases = 0;
  // Counts only names in sequence: mises_1, mises_2, mises_4 gives 2.
  for (std::string_view name : Split(Trim(line), ','))
    if (name == "mises_" + std::to_string(cases + 1)) ++cases;
  return cases;
}

}  // namespace window
