// libFuzzer harness: the problem file reader on arbitrary text. A refusal
// must be an esoplate::Error whose message carries no raw control
// character; what is accepted passes the problem's checks and reads back
// equal from the file written of it.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "base/error.h"
#include "model/problem_file.h"

namespace {

// Meshes of more than 4096 shells only cost time (a block of nodes on a
// 9999 x 9999 plate is 10^8 labels): the reader's checks are what is fuzzed.
bool Small(const std::string& text) {
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("mesh") || !j["mesh"].is_object()) return true;
  const nlohmann::json& m = j["mesh"];
  const double nx = m.contains("nx") && m["nx"].is_number() ? m["nx"].get<double>() : 40;
  const double ny = m.contains("ny") && m["ny"].is_number() ? m["ny"].get<double>() : 80;
  return nx * ny <= 4096;
}

void CheckMessage(const char* message) {
  for (const char* p = message; *p; ++p)
    if (static_cast<unsigned char>(*p) < 0x20) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!Small(text)) return 0;
  model::Problem p;
  try {
    p = model::ParseProblem(text, "fuzz.json", "/nonexistent");
  } catch (const esoplate::Error& e) {
    CheckMessage(e.what());
    return 0;
  }
  model::CheckProblem(p);
  std::string written;
  try {
    written = model::ProblemJson(p);
  } catch (const esoplate::Error& e) {
    CheckMessage(e.what());
    return 0;
  }
  if (!(model::ParseProblem(written, "back.json", "") == p)) std::abort();
  return 0;
}
