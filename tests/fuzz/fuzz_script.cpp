// libFuzzer harness: the analysis program's script interpreter on a plate
// script, as opensees runs a file. The interpreter is a safe one (no files,
// programs or sockets) without exit, output or waiting, limited in commands
// and time, so what is exercised is our commands and the fast path that
// reads plain lines. After a script
// that succeeds, every number a recorder would write must be finite.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <tcl.h>

#include "base/files.h"
#include "solver/session.h"

namespace {

std::string scriptPath;

// What a safe interpreter still has but a fuzzed script must not do: leave
// the process, print, wait, or build huge values or other interpreters.
const char* const kRemoved[] = {"exit", "puts", "after", "vwait", "update", "interp",
                                "string", "lrepeat", "format", "binary"};

bool Finite(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] | 0x20;
    if (c == 'i' || c == 'n') return false;  // inf, nan: no other letters appear in numbers
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Tcl_FindExecutable(nullptr);
  std::string tmpl = (std::filesystem::temp_directory_path() / "esoplate-fuzz-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  scriptPath = esoplate::JoinPath(tmpl, "CO.TCL");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  esoplate::SaveTextAtomically(std::string_view(reinterpret_cast<const char*>(data), size), scriptPath);
  Tcl_Interp* interp = Tcl_CreateInterp();
  {
    // No files, programs, sockets or loaded code: the interpreter is made
    // safe before our commands are added.
    Tcl_MakeSafe(interp);
    solver::Session session(interp);
    for (const char* name : kRemoved) Tcl_DeleteCommand(interp, name);
    Tcl_LimitSetCommands(interp, 100000);
    Tcl_LimitTypeSet(interp, TCL_LIMIT_COMMANDS);
    Tcl_Time deadline;
    Tcl_GetTime(&deadline);
    deadline.sec += 5;
    Tcl_LimitSetTime(interp, &deadline);
    Tcl_LimitTypeSet(interp, TCL_LIMIT_TIME);

    std::string error;
    if (session.evalFile(scriptPath, error)) {
      for (const auto* list : {&session.closed, &session.recorders})
        for (const auto& r : *list)
          if (!Finite(r->text())) std::abort();
    }
  }
  Tcl_DeleteInterp(interp);
  return 0;
}
