#include "run/run_folder.h"

#include <cctype>
#include <filesystem>

#include "base/error.h"

namespace run {

namespace fs = std::filesystem;

bool IsCycleFileName(const std::string& name) {
  const std::string prefix = "cycle-";
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  size_t i = prefix.size();
  while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
  return i - prefix.size() >= 3 && i + 1 < name.size() && name[i] == '.';
}

esoplate::FolderLock TakeRunFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw esoplate::Error("Cannot create the folder \"" + folder + "\". " + ec.message());
  esoplate::FolderLock lock(folder);
  // Pictures of an earlier, longer run would read as cycles of this one.
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (IsCycleFileName(name) && it->is_regular_file(ec) && !fs::remove(it->path(), ec) && ec) break;
  }
  if (ec)
    throw esoplate::Error("Cannot clear the pictures of an earlier run from \"" + folder + "\". " + ec.message());
  return lock;
}

}  // namespace run
