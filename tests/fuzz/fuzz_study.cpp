// libFuzzer harness: study files. The input is a study file's text; a study
// that is accepted must write a study that reads back to the same settings,
// and a refusal must be short and free of raw control characters.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/error.h"
#include "run/study.h"

namespace {

void CheckMessage(const std::string& message) {
  if (message.size() > 1000) std::abort();  // never the text at length
  for (char c : message)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  run::Study study;
  try {
    study = run::ParseStudy(text, "fuzz.json");
  } catch (const esoplate::Error& e) {
    CheckMessage(e.what());
    return 0;
  }
  // What was accepted writes a study that reads back the same.
  run::OptimizeSettings& s = study.Settings;
  s.Out = study.Out;
  s.Program = study.Program;
  std::string written;
  try {
    written = run::StudyJson(s, "COLOR.BMP");
  } catch (const esoplate::Error& e) {
    // Fields the plate itself refuses (a label of text) are the run's to report.
    CheckMessage(e.what());
    return 0;
  }
  const run::Study again = run::ParseStudy(written, "again.json");
  if (again.Settings.Options != s.Options || again.Settings.Method != s.Method ||
      again.Settings.MaxCycles != s.MaxCycles || again.Settings.TargetShells != s.TargetShells ||
      again.Settings.Fields.Nx != s.Fields.Nx || again.Settings.Fields.Loads != s.Fields.Loads ||
      again.Settings.Problem != s.Problem || again.Settings.StartAlive != s.StartAlive ||
      again.Settings.StartDesignFile != s.StartDesignFile ||
      again.Out != study.Out || again.Program != study.Program)
    std::abort();
  return 0;
}
