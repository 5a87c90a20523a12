// Runs the built analysis program in a scratch folder, as the tool does.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace solver_test {

/// A fresh empty folder under the system temp folder, removed afterwards.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }
  /// Names and contents of the files in the folder.
  std::map<std::string, std::string> files() const;

private:
  std::filesystem::path path_;
};

struct RunResult {
  int status;  ///< exit code, or -1 when killed
  std::string out, err;
};

/// Runs opensees with its working folder set to dir and optional arguments;
/// input goes to its standard input. A fileSizeLimit of 0 or more bytes
/// limits the size of the files it writes (RLIMIT_FSIZE).
RunResult RunOpenSees(const std::filesystem::path& dir, const std::string& script = "",
                      const std::string& input = "", long fileSizeLimit = -1);

std::string ReadText(const std::filesystem::path& path);
void WriteText(const std::filesystem::path& path, const std::string& text);

/// A one-shell model with an element recorder r.out, loaded in its plane
/// and analysed in one step.
extern const char* const kOneShellScript;

/// Folder of the reference cases.
std::filesystem::path Golden();

}  // namespace solver_test
