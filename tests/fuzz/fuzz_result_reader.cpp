// libFuzzer harness: the result reader on arbitrary file contents, and what
// the loop derives from what it read. The first byte picks the plate, the
// rest is the content of every result file the plate needs.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "analysis/plate_problem.h"
#include "analysis/result_reader.h"
#include "base/error.h"
#include "base/files.h"
#include "display/palette.h"
#include "optimization/compliance.h"
#include "optimization/rejection.h"
#include "run/checks.h"

namespace {

// 1 and 100 shells, part of a file, exactly one file, one and a bit.
constexpr int kMeshes[][2] = {{1, 1}, {2, 1}, {4, 3}, {10, 10}, {11, 10}, {25, 4}};

std::string Folder() {
  static const std::string folder = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "esoplate-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    // Every file the plates need reads the same bytes.
    for (int k = 1; k < 2; ++k)
      std::filesystem::create_symlink("ele0.out", esoplate::JoinPath(tmpl, analysis::ResultFileName(k)));
    return tmpl;
  }();
  return folder;
}

// A message for the user must not carry a raw control character.
void CheckMessage(const char* message) {
  for (const char* p = message; *p; ++p)
    if (static_cast<unsigned char>(*p) < 0x20) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto& mesh = kMeshes[data[0] % std::size(kMeshes)];
  const std::string folder = Folder();
  esoplate::SaveTextAtomically(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1),
                               esoplate::JoinPath(folder, "ele0.out"));
  static model::Grid grid;
  grid.Nx = mesh[0];
  grid.Ny = mesh[1];
  model::BuildNodes(grid);
  model::BuildShells(grid);
  try {
    analysis::ReadStresses(grid, folder);
  } catch (const esoplate::Error& e) {
    CheckMessage(e.what());
    return 0;
  }
  // What was read is finite, and so is all that follows from it.
  for (int e = 1; e <= grid.ShellCount; ++e)
    if (!std::isfinite(grid.Shells[size_t(e)].Mises)) std::abort();
  const double max = optimization::FindStressRange(grid);
  run::HistoryRow row;
  row.MaxStress = max;
  for (int e = 1; e <= grid.ShellCount; ++e) {
    model::TShell& s = grid.Shells[size_t(e)];
    s.Ratio = max > 0 ? s.Mises / max : 0;
    if (max > 0 && (display::ColourIndex(s.Mises, max) < 0 || display::ColourIndex(s.Mises, max) > 200))
      std::abort();
  }
  row.Compliance = optimization::Compliance(grid);
  try {
    run::CheckFinite(grid, analysis::DesignOfGrid(grid), row, true);
    if (!std::isfinite(row.Compliance)) std::abort();
    const int alive = optimization::RejectShells(grid, max, "0.3");
    if (alive < 0 || alive > grid.ShellCount) std::abort();
  } catch (const esoplate::Error& e) {
    CheckMessage(e.what());
  }
  return 0;
}
