/*
 * Turns a comma-separated table into a Design in two stages. ReadDesignFile bounds the size by the
 * plate before loading the text whole; ParseDesign then goes line by line, takes the column places
 * from the first non-blank line and collects one alive flag per shell. The Design is built only
 * after every row has passed, so a refused table ends in an exception and never in a partial
 * design.
 */
#include "model/design_file.h"

#include <unistd.h>

#include <charconv>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"

namespace model {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> Cells(std::string_view line) {
  std::vector<std::string_view> cells;
  for (;;) {
    const size_t comma = line.find(',');
    // On the last cell comma is npos, so substr takes all that is left. "3,1," gives three cells,
    // the last one empty.
    cells.push_back(Trim(line.substr(0, comma)));
    if (comma == std::string_view::npos) return cells;
    line.remove_prefix(comma + 1);
  }
}

bool WholeNumber(std::string_view s, long long& value) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars stops at the first character it cannot use: "1.0" yields 1 with end at the period,
  // and only the comparison with the text's end refuses it.
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

}  // namespace

Design ParseDesign(std::string_view text, const std::string& name, const Problem& problem) {
  const std::string file = "The design file \"" + esoplate::Printable(name) + "\"";
  auto fail = [&](long long line, const std::string& what) -> void {
    throw esoplate::Error(file + (line > 0 ? " line " + std::to_string(line) : std::string()) + ": " + what);
  };
  const int shells = problem.ShellCount();
  size_t labelAt = 0, aliveAt = 0, columns = 0;
  long long lineNo = 0;
  bool header = true;
  std::vector<char> alive(size_t(shells) + 1, 0), seen(size_t(shells) + 1, 0);
  int rows = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    // Without a final newline end is npos, and end + 1 would wrap to 0, remove nothing and loop
    // forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Blank lines count too, so messages give the line an editor shows.
    ++lineNo;
    if (line.empty()) continue;
    const std::vector<std::string_view> cells = Cells(line);
    if (header) {
      bool hasLabel = false, hasAlive = false;
      for (size_t k = 0; k < cells.size(); ++k) {
        if (cells[k] == "label" && !hasLabel) labelAt = k, hasLabel = true;
        if (cells[k] == "alive" && !hasAlive) aliveAt = k, hasAlive = true;
      }
      if (!hasLabel || !hasAlive)
        fail(lineNo, "the header " + esoplate::Quoted(line) + " has no " +
                         (hasLabel ? "alive" : hasAlive ? "label" : "label and no alive") + " column");
      columns = cells.size();
      header = false;
      continue;
    }
    // This makes both column indexes valid for the row. Extra cells are accepted.
    if (cells.size() < columns)
      fail(lineNo, "has " + std::to_string(cells.size()) + " columns, the header " + std::to_string(columns));
    long long label = 0, state = 0;
    if (!WholeNumber(cells[labelAt], label) || label < 1 || label > shells)
      fail(lineNo, "the label " + esoplate::Quoted(cells[labelAt]) + " is not a shell of the plate (1 .. " +
                       std::to_string(shells) + ")");
    if (seen[size_t(label)]) fail(lineNo, "shell " + std::to_string(label) + " is listed twice");
    if (!WholeNumber(cells[aliveAt], state) || (state != 0 && state != 1))
      fail(lineNo, "alive must be 0 or 1, not " + esoplate::Quoted(cells[aliveAt]));
    seen[size_t(label)] = 1;
    alive[size_t(label)] = char(state);
    ++rows;
  }
  if (header) fail(0, "is empty: no header line (label,alive,...)");
  // Each counted label is in range and was seen once, so an equal count proves that no shell is
  // left out.
  if (rows != shells)
    fail(0, "holds " + std::to_string(rows) + " shells, the plate " + std::to_string(problem.Nx) + " x " +
                std::to_string(problem.Ny) + " = " + std::to_string(shells));
  Design design(problem);
  design.SetAlive(alive);
  return design;
}

Design ReadDesignFile(const std::string& path, const Problem& problem) {
  long long size = 0;
  int fd = -1;
  try {
    fd = esoplate::OpenRegularFile(path, "The design file", size);
  } catch (const esoplate::Error& e) {
    throw esoplate::Error(esoplate::Printable(e.what()));
  }
  // A plate of 100 shells allows 256 * 101 = 25856 bytes.
  const long long bound = MaxDesignBytesPerShell * (static_cast<long long>(problem.ShellCount()) + 1);
  if (size > bound) {
    ::close(fd);
    throw esoplate::Error("The design file \"" + esoplate::Printable(path) + "\" is larger than " +
                          std::to_string(bound) + " bytes, more than a shells table of " +
                          std::to_string(problem.ShellCount()) + " shells holds");
  }
  const std::string text = esoplate::ReadAndClose(fd, size);
  return ParseDesign(text, path, problem);
}

}  // namespace model
