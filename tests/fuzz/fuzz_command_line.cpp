// libFuzzer harness: the command line of esoplate-batch. The input is the
// argument list with a NUL after each argument; what the parser accepts is
// turned into a plate as the commands would.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/error.h"
#include "batch/batch.h"
#include "model/convert.h"
#include "model/grid.h"

namespace {

// A message for the user must not carry a raw control character.
void CheckMessage(const char* message) {
  for (const char* p = message; *p; ++p)
    if (static_cast<unsigned char>(*p) < 0x20) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string current;
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += char(data[i]);
    }
  }
  if (!current.empty()) args.push_back(current);
  batch::Invocation inv;
  try {
    inv = batch::Parse(args);
  } catch (const esoplate::Error& e) {
    CheckMessage(e.what());
    return 0;
  }
  if (inv.Help) return 0;
  // The plate of the fields, kept small enough to build each time.
  try {
    model::Grid grid;
    grid.Ny = model::ReadMeshSize(inv.Fields.Ny, "Ny");
    grid.Nx = model::ReadMeshSize(inv.Fields.Nx, "Nx");
    if (double(grid.Nx) * grid.Ny > 20000) return 0;
    model::BuildNodes(grid);
    model::BuildShells(grid);
    model::ApplySupportsAndLoads(grid, inv.Fields.Supports, inv.Fields.Loads);
    const double rr = esoplate::StrToFloat(inv.Fields.RR);
    if (rr != rr) std::abort();  // NaN must never get through
  } catch (const esoplate::Error& e) {
    CheckMessage(e.what());
  }
  return 0;
}
