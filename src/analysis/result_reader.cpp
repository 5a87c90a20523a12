/*
 * Turns the analysis program's text results into numbers. For stresses, ReadStresses walks the
 * files, ReadFirstLine fetches one bounded line, SplitLine cuts it, and ReadResultLine stores the
 * point values before SetMeansAndMises derives the rest. ReadDisplacements takes the same path for
 * the node file but returns a vector. Stresses go straight into the grid as they are converted, so
 * after an exception the shells already read hold new values and the others their old ones.
 */
#include "analysis/result_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/script_writer.h"
#include "base/files.h"
#include "base/text.h"
#include "model/convert.h"

namespace analysis {

void SplitLine(std::string_view line, std::vector<std::string_view>& Tokens) {
  Tokens.clear();
  // Without the cast, bytes above 127 would be negative where char is signed and would be trimmed
  // like control characters.
  auto unwanted = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  size_t start = 0;
  // The appended blank makes the last piece end at a separator too.
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ' ') {
      // Only blanks separate; a tab is trimmed at a token's ends but does not split it. An empty
      // line gives one empty token, so the token count is at least 1.
      std::string_view tok = line.substr(start, i - start);
      while (!tok.empty() && unwanted(tok.front())) tok.remove_prefix(1);
      while (!tok.empty() && unwanted(tok.back())) tok.remove_suffix(1);
      Tokens.push_back(tok);
      start = i + 1;
    }
  }
}

std::string ResultFileName(int k) { return "ele" + std::to_string(k) + ".out"; }

// Pure shear of 10 gives the root of 300, about 17.3, while 10 in both normal directions gives 10.
double MisesOf(double s11, double s22, double s12) {
  return std::sqrt(s11 * s11 - s11 * s22 + s22 * s22 + 3 * s12 * s12);
}

namespace {

// Stopping at either character lets a line ended by CR LF lose both.
size_t LineEnd(std::string_view text, size_t from) {
  for (size_t i = from; i < text.size(); ++i)
    if (text[i] == '\r' || text[i] == '\n') return i;
  return std::string::npos;
}

std::string Where(const std::string& path) { return "result file \"" + path + "\", line 1"; }

}  // namespace

std::string ReadFirstLine(const std::string& path) {
  return ReadFirstLine(path, "Result file", MaxResultLineBytes, "100 shells");
}

std::string ReadFirstLine(const std::string& path, const std::string& kind, size_t maxBytes,
                          const std::string& need) {
  long long size = 0;
  const int fd = esoplate::OpenRegularFile(path, kind, size);
  std::string lower = kind;
  if (!lower.empty()) lower[0] = char(std::tolower(static_cast<unsigned char>(lower[0])));
  std::string text;
  char buf[65536];
  size_t end = std::string::npos;
  // The error number is kept until the descriptor is closed, because close may change errno.
  int err = 0;
  // Reading stops soon after the limit, at most one buffer beyond it, so a huge file without a
  // line end is not loaded whole.
  while (end == std::string::npos && text.size() <= maxBytes) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    text.append(buf, size_t(n));
    // Only the piece just appended is searched; the earlier text is known to hold no line end.
    end = LineEnd(text, text.size() - size_t(n));
  }
  ::close(fd);
  if (err) throw esoplate::Error("Cannot read file \"" + path + "\". " + std::strerror(err));
  if (text.empty()) throw esoplate::Error("List index out of bounds (0): the " + lower + " \"" + path + "\" is empty");
  // With a line end found, only the bytes before it count, since the last read may have fetched
  // much of the following lines. Without one, the whole text is the line.
  if (end == std::string::npos ? text.size() > maxBytes : end > maxBytes)
    throw esoplate::Error("The first line of " + lower + " \"" + path + "\" is longer than the " +
                          std::to_string(maxBytes) + " bytes that " + need + " can need; is it a " + lower +
                          " of the analysis?");
  if (end != std::string::npos) text.resize(end);
  return text;
}

void ReadResultLine(model::Grid& grid, int k, std::string_view line, const std::string& path) {
  std::vector<std::string_view> Tokens;
  SplitLine(line, Tokens);
  const int first = 100 * k + 1;
  // The last file may cover fewer than 100 shells: with 250 shells, file 2 starts at shell 201,
  // covers 50 and needs 1 + 32 * 50 = 1601 values.
  const int shells = std::min(100, grid.ShellCount - 100 * k);
  const size_t needed = 1 + 32 * size_t(shells);
  // A short line would otherwise be read from whatever an earlier file left.
  if (Tokens.size() < needed)
    throw esoplate::Error("Result file \"" + path + "\" holds " + std::to_string(Tokens.size()) +
                          " values on its first line, but shells " + std::to_string(first) + " .. " +
                          std::to_string(first + shells - 1) + " need " + std::to_string(needed) +
                          " (the time and 32 per shell); was the analysis run for this mesh size?");
  for (int h = 1; h <= shells; ++h) {
    const int e = first + h - 1;
    model::TShell& s = grid.Shells[size_t(e)];
    const size_t b = 32 * size_t(h - 1) + 1;
    for (int p = 0; p < 4; ++p)
      for (int c = 0; c < 3; ++c) {
        // Token 0 is the time. For the file's second shell b is 33, so S12 of its third point is
        // token 33 + 16 + 2 = 51. The other five values of each point are skipped.
        const size_t t = b + 8 * size_t(p) + size_t(c);
        double v = 0;
        // The converter refuses "inf", "nan" and anything that overflows.
        if (!esoplate::TryStrToFloat(Tokens[t], v))
          throw esoplate::Error(esoplate::Quoted(Tokens[t]) + " is not a valid floating point value (" +
                                Where(path) + ", value " + std::to_string(t + 1) + ")");
        s.PointStress[p][c] = v;
      }
    SetMeansAndMises(s);
    // Finite stresses can still overflow when squared: 1e200 is a valid double, its square is not.
    if (!std::isfinite(s.Mises))
      throw esoplate::Error("The stresses of shell " + std::to_string(e) + " in " + Where(path) +
                            " are too large: their von Mises stress is not a finite number");
  }
}

void ReadStresses(model::Grid& grid, const std::string& folder) {
  // The number of files follows from the shell count, not from the folder's contents, so leftover
  // files with higher numbers are not opened.
  const int files = ResultFileCount(grid.ShellCount);
  for (int k = 0; k < files; ++k) {
    const std::string path = esoplate::JoinPath(folder, ResultFileName(k));
    ReadResultLine(grid, k, ReadFirstLine(path), path);
  }
}

// The components are averaged first and the von Mises stress is taken from the means. Stresses of
// +10 at two points and -10 at the other two therefore cancel to 0 instead of giving 10.
void SetMeansAndMises(model::TShell& s) {
  s.MeanS11 = (s.PointStress[0][0] + s.PointStress[1][0] + s.PointStress[2][0] + s.PointStress[3][0]) / 4;
  s.MeanS22 = (s.PointStress[0][1] + s.PointStress[1][1] + s.PointStress[2][1] + s.PointStress[3][1]) / 4;
  s.MeanS12 = (s.PointStress[0][2] + s.PointStress[1][2] + s.PointStress[2][2] + s.PointStress[3][2]) / 4;
  s.Mises = MisesOf(s.MeanS11, s.MeanS22, s.MeanS12);
}

// The count is widened to size_t before multiplying, so a large mesh does not overflow int; a
// negative count is taken as 0.
size_t MaxDisplacementLineBytes(int nodeCount) { return (1 + 6 * size_t(std::max(nodeCount, 0))) * 64; }

std::vector<double> ReadDisplacements(const std::string& folder, int nodeCount) {
  const std::string path = esoplate::JoinPath(folder, DisplacementFileName);
  const std::string line = ReadFirstLine(path, "Displacement file", MaxDisplacementLineBytes(nodeCount),
                                         std::to_string(nodeCount) + " nodes");
  std::vector<std::string_view> tokens;
  SplitLine(line, tokens);
  const size_t needed = 1 + 6 * size_t(nodeCount);
  if (tokens.size() < needed)
    throw esoplate::Error("Displacement file \"" + path + "\" holds " + std::to_string(tokens.size()) +
                          " values on its first line, but nodes 1 .. " + std::to_string(nodeCount) +
                          " need " + std::to_string(needed) + " (the time and 6 per node)");
  std::vector<double> u(6 * (size_t(nodeCount) + 1), 0.0);
  // Token 1, the first after the time, goes to u[6], where node 1 starts; node 2's first value is
  // token 7 and goes to u[12].
  for (size_t i = 1; i < needed; ++i)
    if (!esoplate::TryStrToFloat(tokens[i], u[5 + i]))
      throw esoplate::Error(esoplate::Quoted(tokens[i]) + " is not a valid floating point value (displacement file \"" +
                            path + "\", line 1, value " + std::to_string(i + 1) + ")");
  return u;
}

void SetMeansAndMises(model::Grid& grid) {
  for (int e = 1; e <= grid.ShellCount; ++e) SetMeansAndMises(grid.Shells[size_t(e)]);
}

}  // namespace analysis
