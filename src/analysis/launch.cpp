/*
 * Starts the analysis program as a child process and waits for its end. RunAnalysis checks the
 * program, derives the script's folder and returns the child's pid, which WaitForAnalysis then
 * reaps, turning every end but exit code 0 into an esoplate::Error. During the wait the pid is
 * held in a shared atomic, where a signal handler can read it.
 */
#include "analysis/launch.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "analysis/script_writer.h"
#include "base/error.h"
#include "base/files.h"

extern char** environ;

namespace analysis {

std::string OwnFolder() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) throw esoplate::Error("Cannot find the folder of this program");
  std::string path(buf, size_t(n));
  // Keeps the trailing slash, so a file name can be appended directly.
  return path.substr(0, path.rfind('/') + 1);
}

namespace {

// `path` taken from the working folder unless it is absolute.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf))
    throw esoplate::Error(std::string("Cannot find the working folder. ") + std::strerror(errno));
  return esoplate::JoinPath(buf, path);
}

}  // namespace

std::string AnalysisProgramPath(const std::string& program) {
  return program.empty() ? OwnFolder() + "opensees" : Absolute(program);
}

std::string ScriptPath(const std::string& folder) { return esoplate::JoinPath(Absolute(folder), ScriptFileName); }

std::string CheckAnalysisProgram(const std::string& program) {
  std::string path = AnalysisProgramPath(program);
  if (access(path.c_str(), X_OK) != 0)
    throw esoplate::Error("Cannot start the analysis program \"" + path + "\". " +
                          std::strerror(errno));
  return path;
}

pid_t RunAnalysis(const std::string& programName, const std::string& folder,
                  const LaunchOptions& options) {
  std::string program = CheckAnalysisProgram(programName);
  // Absolute, because the child changes folder before it runs and would look up a relative path
  // from there.
  std::string script = ScriptPath(folder);
  std::string dir = script.substr(0, script.rfind('/') + 1);
  std::string log = options.OutputLog.empty() ? "" : esoplate::JoinPath(dir, options.OutputLog);
  char* argv[] = {program.data(), script.data(), nullptr};
  pid_t pid = 0;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (options.OwnProcessGroup) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child the leader of a new group, so a Ctrl+C at the terminal does not
    // reach it by itself.
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The program works in the plate's folder; ours stays where it is.
  posix_spawn_file_actions_addchdir_np(&files, dir.c_str());
  // Only standard output is redirected; standard error stays inherited.
  if (!log.empty())
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0666);
  int rc = posix_spawn(&pid, program.c_str(), &files, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error number, so the text comes from rc and not from errno.
  if (rc != 0)
    throw esoplate::Error("Cannot start the analysis program \"" + program + "\". " +
                          std::strerror(rc));
  return pid;
}

namespace {
std::atomic<pid_t> waitingFor{0};
// A handler may interrupt the store, and an atomic that used a lock could then deadlock.
static_assert(std::atomic<pid_t>::is_always_lock_free, "read from a signal handler");
}  // namespace

pid_t AnalysisBeingWaitedFor() { return waitingFor.load(std::memory_order_relaxed); }

void WaitForAnalysis(pid_t pid) {
  int status = 0;
  waitingFor = pid;
  // A signal handled during the wait ends waitpid with EINTR while the child still runs, so the
  // wait is repeated.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      waitingFor = 0;
      throw esoplate::Error(std::string("Lost track of the analysis program. ") + std::strerror(errno));
    }
  }
  // Cleared once the child is reaped, as the system may give its pid to another process.
  waitingFor = 0;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  if (WIFEXITED(status))
    throw esoplate::Error("Analysis failed (exit code " + std::to_string(WEXITSTATUS(status)) + ")");
  throw esoplate::Error("Analysis failed (killed by signal " + std::to_string(WTERMSIG(status)) + ")");
}

}  // namespace analysis
