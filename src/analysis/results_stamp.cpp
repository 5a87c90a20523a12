/*
 * Ties the result files in a folder to the exact script they came from, through a small JSON stamp
 * holding a state and the script's SHA-256. MarkResultsPending writes the stamp for an analysis
 * still to finish, and MarkResultsComplete turns it complete if the script is unchanged;
 * CommitResults instead puts a whole set of files in place together with a finished stamp.
 * CheckResultsOfScript compares stamp and scripts before results are used, and accepts a folder
 * that has no stamp. Further load cases have subfolders of their own, but their hashes are listed
 * in the main folder's stamp.
 */
#include "analysis/results_stamp.h"

#include <QCryptographicHash>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/result_reader.h"
#include "analysis/script_writer.h"
#include "base/error.h"
#include "base/files.h"

namespace analysis {

namespace {

std::string StampPath(const std::string& folder) { return esoplate::JoinPath(folder, ResultsStampFileName); }

std::string Hex(const QByteArray& digest) { return digest.toHex().toStdString(); }

// Longer than any stamp of ours: a problem of many load cases lists them all.
constexpr size_t MaxStampBytes = size_t(16) << 20;

// The start of a small regular file: no stamp of ours is longer.
std::string ReadSmallFile(const std::string& path, const std::string& what) {
  long long size = 0;
  const int fd = esoplate::OpenRegularFile(path, what, size);
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, size_t(n));
    if (text.size() > MaxStampBytes) break;
  }
  ::close(fd);
  return text;
}

// `hash` belongs to the script in the main folder, which is load case 1; more[0] belongs to the
// one in "case2".
struct Stamp {
  bool complete = false;
  std::string hash;
  std::vector<std::string> more;  // script hashes of the further cases, from case 2
};

// The stamp of `folder`; throws when it cannot be read as one.
Stamp ReadStamp(const std::string& folder) {
  const std::string path = StampPath(folder);
  const std::string unreadable = "The results stamp \"" + path + "\" cannot be read";
  std::string text;
  try {
    text = ReadSmallFile(path, "The results stamp");
  } catch (const esoplate::Error& e) {
    throw esoplate::Error(std::string(e.what()) + ". Run Gen Model again");
  }
  // With exceptions switched off, malformed text gives a discarded value, which is not an object
  // and so fails the next test. Each contains() must come before its [], because looking up an
  // absent key in a const object is undefined.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("analysis") || !j["analysis"].is_string() || !j.contains("script-sha256") ||
      !j["script-sha256"].is_string())
    throw esoplate::Error(unreadable + ". Run Gen Model again");
  const std::string state = j["analysis"].get<std::string>();
  if (state != "complete" && state != "pending") throw esoplate::Error(unreadable + ". Run Gen Model again");
  Stamp stamp{state == "complete", j["script-sha256"].get<std::string>(), {}};
  // The list is optional: ResultsStampText writes none, and `more` then stays empty.
  if (j.contains("cases")) {
    const nlohmann::json& cases = j["cases"];
    if (!cases.is_array()) throw esoplate::Error(unreadable + ". Run Gen Model again");
    for (size_t i = 0; i < cases.size(); ++i) {
      const nlohmann::json& c = cases[i];
      // Case folders are ours by their number: a stamp names no other.
      if (!c.is_object() || !c.contains("folder") || c["folder"] != CaseFolderName(int(i) + 1) ||
          !c.contains("script-sha256") || !c["script-sha256"].is_string())
        throw esoplate::Error(unreadable + ". Run Gen Model again");
      stamp.more.push_back(c["script-sha256"].get<std::string>());
    }
  }
  return stamp;
}

// The shortest match, "ele0.out", has 8 characters. At most nine digits keeps std::stoi within
// int, and rebuilding the name refuses leading zeros such as "ele07.out". `k` may be set even when
// the answer is false.
bool IsResultFileName(const std::string& name, int& k) {
  if (name.size() < 8 || name.compare(0, 3, "ele") != 0 || name.compare(name.size() - 4, 4, ".out") != 0) return false;
  const std::string digits = name.substr(3, name.size() - 7);
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  k = std::stoi(digits);
  return ResultFileName(k) == name;
}

}  // namespace

std::string ScriptHash(std::string_view script) {
  return Hex(QCryptographicHash::hash(QByteArrayView(script.data(), qsizetype(script.size())),
                                      QCryptographicHash::Sha256));
}

// Hashes the file piece by piece, so its size does not matter; the result equals ScriptHash of the
// same bytes.
std::string ScriptHashOfFile(const std::string& path) {
  long long size = 0;
  const int fd = esoplate::OpenRegularFile(path, "The script", size);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      throw esoplate::Error("Cannot read file \"" + path + "\". " + std::strerror(err));
    }
    if (n == 0) break;
    hash.addData(QByteArrayView(buf, qsizetype(n)));
  }
  ::close(fd);
  return Hex(hash.result());
}

// The hash is inserted without escaping, which hex digits do not need. CommitResults cuts the last
// two characters to append the case list, so the text must keep ending in a brace and a newline.
std::string ResultsStampText(const std::string& hash, bool complete) {
  return std::string("{\"analysis\": \"") + (complete ? "complete" : "pending") + "\", \"script-sha256\": \"" + hash +
         "\"}\n";
}

// lstat looks at the name itself, so a dangling link counts as a stamp and is then judged by
// ReadStamp.
bool HasResultsStamp(const std::string& folder) {
  struct stat st;
  return ::lstat(StampPath(folder).c_str(), &st) == 0;
}

// The script must already be in its final form, since its hash is taken now and compared again
// when the analysis is marked complete.
void MarkResultsPending(const std::string& folder) {
  const std::string hash = ScriptHashOfFile(esoplate::JoinPath(folder, ScriptFileName));
  esoplate::SaveTextAtomically(ResultsStampText(hash, false), StampPath(folder));
}

// Returns true only when it has changed a pending stamp to complete. A script rewritten since the
// stamp was made has another hash, so its stamp stays pending. A failure to save the new stamp is
// not caught here and reaches the caller.
bool MarkResultsComplete(const std::string& folder) {
  Stamp stamp;
  std::string hash;
  try {
    stamp = ReadStamp(folder);
    hash = ScriptHashOfFile(esoplate::JoinPath(folder, ScriptFileName));
  } catch (const esoplate::Error&) {
    return false;  // left as it is: refused when read
  }
  if (stamp.complete || stamp.hash != hash) return false;
  esoplate::SaveTextAtomically(ResultsStampText(hash, true), StampPath(folder));
  return true;
}

// `c` counts from 0 but folders from 1: index 0 is the main folder itself and has no name, index 1
// is "case2".
std::string CaseFolderName(int c) { return c == 0 ? std::string() : "case" + std::to_string(c + 1); }

void CheckResultsOfScript(const std::string& folder) {
  if (!HasResultsStamp(folder)) return;
  const Stamp stamp = ReadStamp(folder);
  const std::string head = "The results in \"" + folder + "\" are not those of its " + ScriptFileName + ": ";
  const std::string what = ". Run Gen Model again";
  // The state is tested before the hash, so an interrupted analysis is reported as such even if
  // the script has changed too.
  if (!stamp.complete) throw esoplate::Error(head + "the last analysis did not finish" + what);
  const std::string script = esoplate::JoinPath(folder, ScriptFileName);
  struct stat st;
  // Only a script that does not exist gets this message; other failures are left to
  // ScriptHashOfFile, which reports them itself.
  if (::lstat(script.c_str(), &st) != 0 && errno == ENOENT)
    throw esoplate::Error(head + "there is no " + ScriptFileName + what);
  if (ScriptHashOfFile(script) != stamp.hash)
    throw esoplate::Error(head + std::string(ScriptFileName) + " was written after them and has not been analysed" +
                          what);
  for (size_t i = 0; i < stamp.more.size(); ++i) {
    const std::string name = CaseFolderName(int(i) + 1);
    const std::string caseScript = esoplate::JoinPath(esoplate::JoinPath(folder, name), ScriptFileName);
    std::string hash;
    // The error is dropped so that the comparison below decides, with a message that names the
    // load case and its folder.
    try {
      hash = ScriptHashOfFile(caseScript);
    } catch (const esoplate::Error&) {
    }
    if (hash != stamp.more[i])
      throw esoplate::Error(head + "the results of load case " + std::to_string(i + 2) + " in " + name +
                            " are not those of its " + ScriptFileName + what);
  }
}

namespace {

// The number k of a case folder "case<k>" (k >= 2), or 0 for another name.
int CaseFolderNumber(const std::string& name) {
  if (name.size() < 5 || name.compare(0, 4, "case") != 0) return 0;
  const std::string digits = name.substr(4);
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  const int k = std::stoi(digits);
  // "case1" is refused because load case 1 lives in the main folder, and "case02" because it does
  // not match its rebuilt name.
  return k >= 2 && CaseFolderName(k - 1) == name ? k : 0;
}

// Drops from the set the result files in `dir` that it does not replace:
// ele<k>.out for k >= resultFiles, and with `all` the script and the
// displacements too.
void DropStaleFiles(esoplate::FileSet& set, const std::string& dir, int resultFiles, bool all) {
  // Errors go into `ec` instead of being thrown; a failed step also ends the loop, so the test
  // after it is what tells a broken listing from a finished one.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    int k = 0;
    if ((IsResultFileName(name, k) && k >= resultFiles) ||
        (all && (name == ScriptFileName || name == DisplacementFileName)))
      set.Remove(esoplate::JoinPath(dir, name));
  }
  if (ec) throw esoplate::Error("Cannot list the folder \"" + dir + "\". " + ec.message());
}

}  // namespace

// `more` must be in case order starting with case 2, because folder names are derived from
// positions in it. Stale files and the new stamp join the set before the commit, and emptied
// folders are removed only after it.
void CommitResults(esoplate::FileSet& set, const std::string& folder, const std::string& hash, int resultFiles,
                   const std::vector<CaseScript>& more) {
  // Result files of an earlier, larger plate would not belong to this one,
  // nor the case folders of a problem of more cases.
  DropStaleFiles(set, folder, resultFiles, false);
  std::vector<std::string> emptied;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const int k = CaseFolderNumber(name);
    std::error_code type;
    // symlink_status does not follow links, so a link named like a case folder is passed over and
    // the files in its target stay untouched.
    if (k == 0 || it->symlink_status(type).type() != std::filesystem::file_type::directory) continue;
    // With one further case, "case2" gives 1 > 1 and stays, while "case3" gives 2 > 1 and is gone.
    // A gone folder passes 0 as its file count, so every ele<k>.out in it is dropped.
    const bool gone = size_t(k - 1) > more.size();
    DropStaleFiles(set, esoplate::JoinPath(folder, name), gone ? 0 : resultFiles, gone);
    // Only noted here: the folder still holds its files until the set is committed, and rmdir
    // needs it empty.
    if (gone) emptied.push_back(esoplate::JoinPath(folder, name));
  }
  if (ec) throw esoplate::Error("Cannot list the folder \"" + folder + "\". " + ec.message());
  const std::string stampPath = StampPath(folder);
  std::string text = ResultsStampText(hash, true);
  if (!more.empty()) {
    text.resize(text.size() - 2);  // "}\n"
    text += ", \"cases\": [";
    for (size_t i = 0; i < more.size(); ++i) {
      text += i ? ", " : "";
      // A case name is free text, so dump() quotes and escapes it; the folder name and the hash
      // need no escaping.
      text += "{\"folder\": \"" + CaseFolderName(int(i) + 1) + "\", \"name\": " + nlohmann::json(more[i].Name).dump() +
              ", \"script-sha256\": \"" + more[i].Hash + "\"}";
    }
    text += "]}\n";
  }
  set.Write(stampPath, text);
  // Without an earlier stamp a set cut off half-way would be read as whole:
  // it is pending until every file is in place.
  const bool unstamped = !HasResultsStamp(folder);
  // An earlier stamp is not replaced at this point; only a folder without one gets the temporary
  // pending stamp.
  if (unstamped) esoplate::SaveTextAtomically(ResultsStampText(hash, false), stampPath);
  try {
    set.Commit();
  } catch (...) {
    // Takes back only the pending stamp made above, so a failed commit does not leave a formerly
    // unstamped folder marked as unfinished.
    if (unstamped) ::unlink(stampPath.c_str());
    throw;
  }
  // A case folder left empty goes too; one that holds the user's files stays.
  for (const std::string& dir : emptied) ::rmdir(dir.c_str());
}

}  // namespace analysis
