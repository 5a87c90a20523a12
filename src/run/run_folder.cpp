/*
 * Takes the lock on a results folder and recognises, by name, the files that runs leave in it. The
 * name tests build on each other: a temporary suffix is stripped first, then the patterns for
 * cycle and analysis files and the fixed names are tried. ClearEarlierRun puts directory entries
 * through these tests, going one level down into case folders, and checks an entry's type before
 * removing it. It takes no lock itself; that is left to the caller of TakeRunFolder.
 */
#include "run/run_folder.h"

#include <cctype>
#include <filesystem>

#include "analysis/results_stamp.h"
#include "analysis/script_writer.h"
#include "base/error.h"

namespace run {

namespace fs = std::filesystem;

namespace {

size_t Digits(const std::string& name, size_t from) {
  // A start at or past the end of the name counts 0 digits, so callers may pass short names
  // unchecked.
  size_t i = from;
  while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
  return i - from;
}

}  // namespace

bool IsCycleFileName(const std::string& name) {
  const std::string prefix = "cycle-";
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  const size_t i = prefix.size() + Digits(name, prefix.size());
  // "cycle-012.png" has three digits and text after the dot; "cycle-12.png" and "cycle-012." both
  // fail.
  return i - prefix.size() >= 3 && i + 1 < name.size() && name[i] == '.';
}

bool IsAnalysisFileName(const std::string& name) {
  if (name == analysis::ScriptFileName) return true;
  const size_t digits = Digits(name, 3);
  // The order matters: substr is reached only after the prefix and a digit are found, so its start
  // cannot lie past the end.
  return name.compare(0, 3, "ele") == 0 && digits > 0 && name.substr(3 + digits) == ".out";
}

esoplate::FolderLock TakeRunFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw esoplate::Error("Cannot create the folder \"" + folder + "\". " + ec.message());
  return esoplate::FolderLock(folder);
}

std::string WithoutTemporarySuffix(const std::string& name) {
  // mkstemp's ".XXXXXX": six letters or digits, not all small letters
  // (a user's "history.csv.backup" is no temporary of ours).
  if (name.size() < 8 || name[name.size() - 7] != '.') return name;
  bool lowerOnly = true;
  for (size_t i = name.size() - 6; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c)) return name;
    lowerOnly = lowerOnly && std::islower(c);
  }
  // "history.csv.aB3xYz" gives "history.csv"; a digit also counts as not small, so ".123456" is
  // stripped too.
  return lowerOnly ? name : name.substr(0, name.size() - 7);
}

bool IsEarlierRunFileName(const std::string& name) {
  const std::string base = WithoutTemporarySuffix(name);
  // A temporary of any file the run writes is a killed writer's leftover.
  if (base != name && IsRunFileName(base)) return true;
  // Finished files such as history.csv are not matched here; only their temporaries are, above.
  return IsCycleFileName(base) || IsAnalysisFileName(base) || base == "disp.out" || base == "final.png";
}

bool IsRunFileName(const std::string& name) {
  for (const char* own : {"history.csv", "history.png", "history.pvd", "shells.csv", "layout.svg", "final.png",
                          "study.json", "disp.out", "outline.dxf", "outline.svg", "outline-stepped.dxf",
                          "outline-stepped.svg", analysis::ResultsStampFileName})
    if (name == own) return true;
  return IsCycleFileName(name) || IsAnalysisFileName(name);
}

namespace {

// A case folder "case<k>" (k >= 2) of a problem of several load cases.
bool IsCaseFolderName(const std::string& name) {
  // At most nine digits, so stoi below cannot overflow.
  if (name.size() < 5 || name.size() > 13 || name.compare(0, 4, "case") != 0 || Digits(name, 4) != name.size() - 4)
    return false;
  const int k = std::stoi(name.substr(4));
  return k >= 2 && analysis::CaseFolderName(k - 1) == name;
}

}  // namespace

void ClearEarlierRun(const std::string& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // symlink_status does not follow links, so a link named like a case folder is never entered.
    if (IsCaseFolderName(name) && it->symlink_status(ec).type() == fs::file_type::directory) {
      // Only the analysis files: whatever else is there is the user's.
      for (fs::directory_iterator in(it->path(), ec), stop; !ec && in != stop; in.increment(ec)) {
        const std::string inner = WithoutTemporarySuffix(in->path().filename().string());
        const fs::file_type type = in->symlink_status(ec).type();
        if (!ec && (IsAnalysisFileName(inner) || inner == "disp.out") &&
            (type == fs::file_type::regular || type == fs::file_type::symlink))
          fs::remove(in->path(), ec);
      }
      if (ec) break;
      // A folder that still holds other files cannot be removed; that is expected, so its error is
      // kept apart from `ec`.
      std::error_code notEmpty;
      fs::remove(it->path(), notEmpty);
      continue;
    }
    if (ec) break;
    if (!IsEarlierRunFileName(name)) continue;
    const fs::file_type type = it->symlink_status(ec).type();
    if (ec) break;
    if (type != fs::file_type::regular && type != fs::file_type::symlink) continue;
    // A false result without an error means the file was already gone, which is no failure.
    if (!fs::remove(it->path(), ec) && ec) break;
  }
  if (ec) throw esoplate::Error("Cannot clear an earlier run's files from \"" + folder + "\". " + ec.message());
}

}  // namespace run
