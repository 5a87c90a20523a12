/*
 * Fills the plate's tables in steps that depend on each other: BuildNodes and BuildShells size and
 * number them from Nx and Ny, then ApplySupportsAndLoads marks shells and, through their corners,
 * nodes. That last step clears old marks on shells but only adds marks to nodes; BuildNodes is
 * what resets those.
 */
#include "model/grid.h"

#include <new>
#include <unistd.h>

#include "model/convert.h"

namespace model {

namespace {

[[noreturn]] void NoMemory(const Grid& g) {
  throw esoplate::Error("Not enough memory for a " + std::to_string(g.Nx) + " x " + std::to_string(g.Ny) +
                        " grid; choose a smaller mesh size");
}

// Refuses a grid whose tables would take more than half the memory this
// machine has free (the script and the drawing need the rest), rather than
// letting the zero-fill run the process out of memory.
void CheckMemory(const Grid& g) {
  // Multiplying as doubles keeps the byte count clear of integer overflow.
  double need = (double(g.Nx + 1) * double(g.Ny + 1) + 1) * sizeof(TNode) +
                (double(g.Nx) * double(g.Ny) + 1) * sizeof(TShell);
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  // Where the system reports no page figures the estimate is skipped, and the bad_alloc handler in
  // ResizeTable still gives the same message.
  if (pages > 0 && pageSize > 0 && need > 0.5 * double(pages) * double(pageSize)) NoMemory(g);
}

template <class T>
void ResizeTable(const Grid& g, std::vector<T>& table, size_t slots) {
  try {
    table.resize(slots);
  } catch (const std::bad_alloc&) {
    NoMemory(g);
  }
}

}  // namespace

int ReadMeshSize(const std::string& text, const char* name) {
  int n = esoplate::StrToInt(text);
  if (n < 1 || n > MaxMeshSize)
    throw esoplate::Error("Mesh size " + std::string(name) + " = " + std::to_string(n) +
                          " is outside 1 .. " + std::to_string(MaxMeshSize));
  return n;
}

void BuildNodes(Grid& g) {
  CheckMemory(g);
  g.NodeCount = (g.Nx + 1) * (g.Ny + 1);
  ResizeTable(g, g.Nodes, size_t(g.NodeCount) + 1);
  int k = 1;
  // resize keeps the old contents of surviving slots, so each node is written whole, flags
  // included.
  for (int i = 0; i <= g.Ny; ++i)
    for (int j = 0; j <= g.Nx; ++j, ++k) g.Nodes[k] = TNode{g.Width * j, g.Height * i, false, false};
}

void BuildShells(Grid& g) {
  const int Nx = g.Nx;
  g.ShellCount = Nx * g.Ny;
  ResizeTable(g, g.Shells, size_t(g.ShellCount) + 1);
  int e = 1;
  for (int i = 0; i < g.Ny; ++i)
    for (int j = 0; j < Nx; ++j, ++e) {
      TShell& s = g.Shells[e];
      // With Nx = 3, the shell in row 1, column 2 is number 6: N1 = 1 * 4 + 2 + 1 = 7, N2 = 8, N3
      // = 2 * 4 + 2 + 1 = 11, N4 = 12.
      s.N1 = i * (Nx + 1) + j + 1;
      s.N2 = s.N1 + 1;
      s.N3 = (i + 1) * (Nx + 1) + j + 1;
      s.N4 = s.N3 + 1;
      s.Alive = true;
    }
}

void ApplySupportsAndLoads(Grid& g, const std::array<std::string, 4>& supports,
                           const std::array<std::string, 4>& loads) {
  const int ShellCount = g.ShellCount;
  auto& Shells = g.Shells;
  auto& Nodes = g.Nodes;
  for (int e = 1; e <= ShellCount; ++e) Shells[e].Support = Shells[e].Load = false;
  g.Ends = {};

  // All eight labels are converted and checked before the first mark is set, so a bad label cannot
  // leave the shells half marked.
  std::array<int, 4> sup{}, lod{};
  for (int p = 0; p < 4; ++p) sup[p] = esoplate::StrToInt(supports[p]);
  for (int p = 0; p < 4; ++p) lod[p] = esoplate::StrToInt(loads[p]);
  auto check = [ShellCount](int label, const char* kind, int point) {
    if (label < 0 || label > ShellCount)
      throw esoplate::Error(std::string(kind) + " point " + std::to_string(point) + ": shell label " +
                            std::to_string(label) + " is outside 0 .. " + std::to_string(ShellCount));
  };
  for (int p = 0; p < 4; ++p) check(sup[p], "Support", p + 1);
  for (int p = 0; p < 4; ++p) check(lod[p], "Load", p + 1);

  for (int label : sup) Shells[label].Support = true;
  for (int label : lod) Shells[label].Load = true;

  // Starting at 1 keeps a mark that label 0 put on the spare slot from reaching any node.
  for (int e = 1; e <= ShellCount; ++e) {
    const TShell& s = Shells[e];
    for (int n : {s.N1, s.N2, s.N3, s.N4}) {
      if (s.Support) Nodes[n].Fixed = true;
      if (s.Load) Nodes[n].Loaded = true;
    }
  }
}

}  // namespace model
