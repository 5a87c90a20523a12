/*
 * Runs the opensees program as a child process in a given folder and returns its exit status and
 * captured output, with helpers for temporary folders and whole-file text. A test makes a folder,
 * runs a script there and reads the files it left before the folder object goes and deletes them.
 */
#include "run_opensees.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace solver_test {

TempFolder::TempFolder() {
  std::string tmpl = (fs::temp_directory_path() / "opensees-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempFolder::~TempFolder() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::map<std::string, std::string> TempFolder::files() const {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::directory_iterator(path_))
    m[e.path().filename().string()] = ReadText(e.path());
  return m;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

fs::path Golden() { return SOLVER_GOLDEN_DIR; }

RunResult RunOpenSees(const fs::path& dir, const std::string& script, const std::string& input,
                      long fileSizeLimit) {
  // Capture files live beside the folder so they never show among its files.
  const std::string base = dir.string();
  const std::string in = base + ".stdin", out = base + ".stdout", err = base + ".stderr";
  WriteText(in, input);
  pid_t pid = fork();
  if (pid == 0) {
    // The paths opened below resolve after this change of folder, so dir must be absolute.
    if (chdir(base.c_str()) != 0) _exit(127);
    int fi = open(in.c_str(), O_RDONLY), fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
        fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fi, 0);
    dup2(fo, 1);
    dup2(fe, 2);
    // Set in the child alone, the limit leaves the test process free; it survives exec and covers
    // the captured output too.
    if (fileSizeLimit >= 0) {
      const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    // Without a script the program gets no argument, only the input text on its standard input.
    if (script.empty()) execl(OPENSEES_EXE, OPENSEES_EXE, (char*)nullptr);
    else execl(OPENSEES_EXE, OPENSEES_EXE, script.c_str(), (char*)nullptr);
    // Reached only if exec fails; _exit skips the exit handlers and unflushed buffers copied from
    // the test process.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and gives -1.
  RunResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
  fs::remove(in);
  fs::remove(out);
  fs::remove(err);
  return r;
}

// Tests insert further recorders by searching for "pattern Plain", so that text must stay in the
// script.
const char* const kOneShellScript = R"(wipe
model basic -ndm 3 -ndf 6
node 1 0 0 0
node 2 100 0 0
node 3 100 0 100
node 4 0 0 100
fix 1 1 1 1 1 1 1
fix 2 1 1 1 1 1 1
fix 3 0 1 0 1 0 1
fix 4 0 1 0 1 0 1
nDMaterial ElasticIsotropic 2 24820 0.3
nDMaterial PlateFiber 601 2
section PlateFiber 701 601 100
element ShellMITC4 1 1 2 3 4 701
recorder Element -file r.out -time -eleRange 1 1 stresses
pattern Plain 1 Linear {
load 3 1e5 0 0 0 0 0
load 4 1e5 0 0 0 0 0
}
constraints Plain
numberer Plain
system BandGeneral
test EnergyIncr 1.0e-6 200
algorithm Newton
integrator LoadControl 1
analysis Static
analyze 1
)";

}  // namespace solver_test
