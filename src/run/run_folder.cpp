#include "run/run_folder.h"

#include <cctype>
#include <filesystem>

#include "analysis/script_writer.h"
#include "base/error.h"

namespace run {

namespace fs = std::filesystem;

namespace {

size_t Digits(const std::string& name, size_t from) {
  size_t i = from;
  while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
  return i - from;
}

}  // namespace

bool IsCycleFileName(const std::string& name) {
  const std::string prefix = "cycle-";
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  const size_t i = prefix.size() + Digits(name, prefix.size());
  return i - prefix.size() >= 3 && i + 1 < name.size() && name[i] == '.';
}

bool IsAnalysisFileName(const std::string& name) {
  if (name == analysis::ScriptFileName) return true;
  const size_t digits = Digits(name, 3);
  return name.compare(0, 3, "ele") == 0 && digits > 0 && name.substr(3 + digits) == ".out";
}

esoplate::FolderLock TakeRunFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw esoplate::Error("Cannot create the folder \"" + folder + "\". " + ec.message());
  return esoplate::FolderLock(folder);
}

void ClearEarlierRun(const std::string& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsCycleFileName(name) && !IsAnalysisFileName(name)) continue;
    const fs::file_type type = it->symlink_status(ec).type();
    if (ec) break;
    if (type != fs::file_type::regular && type != fs::file_type::symlink) continue;
    if (!fs::remove(it->path(), ec) && ec) break;
  }
  if (ec) throw esoplate::Error("Cannot clear an earlier run's files from \"" + folder + "\". " + ec.message());
}

}  // namespace run
