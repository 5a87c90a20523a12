// What the command-line tests share: esoplate-batch's whole program run in
// this process, and a small problem file.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "batch/batch.h"

namespace batch_support {

struct Result {
  int code;
  std::string out, err;
};

inline Result RunBatch(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = batch::Main(args, out, err);
  return {code, out.str(), err.str()};
}

// An 8 x 4 cantilever clamped along its left edge, loaded at its top right
// corner in two weighted cases, with a void block of four shells and the
// loaded shell solid: 27 design shells.
inline const char* const kCantilever = R"({"version": 1, "mesh": {"nx": 8, "ny": 4},
  "supports": [{"node_rows": [0, 4], "node_cols": [0, 0], "fix": "all"}],
  "load_cases": [{"name": "down", "loads": [{"nodes": [45], "force": [0, -1e5]}]},
                 {"name": "side", "weight": 0.5, "loads": [{"nodes": [45], "force": [1e5, 0]}]}],
  "regions": [{"role": "void", "rows": [1, 2], "cols": [3, 4]}, {"role": "solid", "shells": [32]}]})";

}  // namespace batch_support
