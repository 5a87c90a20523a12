#include "analysis/result_reader.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>

#include "analysis/script_writer.h"
#include "base/files.h"
#include "model/convert.h"

namespace analysis {

void SplitLine(std::string_view line, std::vector<std::string_view>& Tokens) {
  Tokens.clear();
  auto unwanted = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  size_t start = 0;
  // The appended blank makes the last piece end at a separator too.
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ' ') {
      std::string_view tok = line.substr(start, i - start);
      while (!tok.empty() && unwanted(tok.front())) tok.remove_prefix(1);
      while (!tok.empty() && unwanted(tok.back())) tok.remove_suffix(1);
      Tokens.push_back(tok);
      start = i + 1;
    }
  }
}

std::string ResultFileName(int k) { return "ele" + std::to_string(k) + ".out"; }

double MisesOf(double s11, double s22, double s12) {
  return std::sqrt(s11 * s11 - s11 * s22 + s22 * s22 + 3 * s12 * s12);
}

namespace {

size_t LineEnd(const std::string& text, size_t from) {
  for (size_t i = from; i < text.size(); ++i)
    if (text[i] == '\r' || text[i] == '\n') return i;
  return std::string::npos;
}

std::string ReadFirstLine(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f)
    throw esoplate::Error("Cannot open file \"" + path + "\". " + std::strerror(errno));
  std::string text;
  char buf[65536];
  size_t n;
  size_t end = std::string::npos;
  while (end == std::string::npos && (n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    text.append(buf, n);
    end = LineEnd(text, text.size() - n);
  }
  bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) throw esoplate::Error("Cannot read file \"" + path + "\". " + std::strerror(errno));
  if (text.empty()) throw esoplate::Error("List index out of bounds (0)");
  if (end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace

void ReadStresses(model::Grid& grid, const std::string& folder) {
  auto& Shells = grid.Shells;
  const int files = ResultFileCount(grid.ShellCount);
  std::vector<std::string_view> Tokens;
  for (int k = 0; k < files; ++k) {
    const std::string path = esoplate::JoinPath(folder, ResultFileName(k));
    const std::string line = ReadFirstLine(path);
    SplitLine(line, Tokens);
    const int first = 100 * k + 1;
    const int shells = std::min(100, grid.ShellCount - 100 * k);
    const size_t needed = 1 + 32 * size_t(shells);
    // A short line would otherwise be read from whatever an earlier file left.
    if (Tokens.size() < needed)
      throw esoplate::Error("Result file \"" + path + "\" holds " +
                            std::to_string(Tokens.size()) + " values on its first line, but shells " +
                            std::to_string(first) + " .. " + std::to_string(first + shells - 1) +
                            " need " + std::to_string(needed) +
                            " (the time and 32 per shell); was the analysis run for this mesh size?");
    for (int h = 1; h <= shells; ++h) {
      model::TShell& s = Shells[size_t(100 * k + h)];
      const size_t b = 32 * size_t(h - 1) + 1;
      for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 3; ++c) s.PointStress[p][c] = esoplate::StrToFloat(Tokens[b + 8 * p + c]);
    }
  }
  SetMeansAndMises(grid);
}

std::vector<double> ReadDisplacements(const std::string& folder, int nodeCount) {
  const std::string path = esoplate::JoinPath(folder, DisplacementFileName);
  const std::string line = ReadFirstLine(path);
  std::vector<std::string_view> tokens;
  SplitLine(line, tokens);
  const size_t needed = 1 + 6 * size_t(nodeCount);
  if (tokens.size() < needed)
    throw esoplate::Error("Displacement file \"" + path + "\" holds " + std::to_string(tokens.size()) +
                          " values on its first line, but nodes 1 .. " + std::to_string(nodeCount) +
                          " need " + std::to_string(needed) + " (the time and 6 per node)");
  std::vector<double> u(6 * (size_t(nodeCount) + 1), 0.0);
  for (size_t i = 1; i < needed; ++i) u[5 + i] = esoplate::StrToFloat(tokens[i]);
  return u;
}

void SetMeansAndMises(model::Grid& grid) {
  for (int e = 1; e <= grid.ShellCount; ++e) {
    model::TShell& s = grid.Shells[size_t(e)];
    s.MeanS11 = (s.PointStress[0][0] + s.PointStress[1][0] + s.PointStress[2][0] + s.PointStress[3][0]) / 4;
    s.MeanS22 = (s.PointStress[0][1] + s.PointStress[1][1] + s.PointStress[2][1] + s.PointStress[3][1]) / 4;
    s.MeanS12 = (s.PointStress[0][2] + s.PointStress[1][2] + s.PointStress[2][2] + s.PointStress[3][2]) / 4;
    s.Mises = MisesOf(s.MeanS11, s.MeanS22, s.MeanS12);
  }
}

}  // namespace analysis
