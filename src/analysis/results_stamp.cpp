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
    if (text.size() > sizeof buf) break;
  }
  ::close(fd);
  return text;
}

struct Stamp {
  bool complete = false;
  std::string hash;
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
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("analysis") || !j["analysis"].is_string() || !j.contains("script-sha256") ||
      !j["script-sha256"].is_string())
    throw esoplate::Error(unreadable + ". Run Gen Model again");
  const std::string state = j["analysis"].get<std::string>();
  if (state != "complete" && state != "pending") throw esoplate::Error(unreadable + ". Run Gen Model again");
  return {state == "complete", j["script-sha256"].get<std::string>()};
}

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

std::string ResultsStampText(const std::string& hash, bool complete) {
  return std::string("{\"analysis\": \"") + (complete ? "complete" : "pending") + "\", \"script-sha256\": \"" + hash +
         "\"}\n";
}

bool HasResultsStamp(const std::string& folder) {
  struct stat st;
  return ::lstat(StampPath(folder).c_str(), &st) == 0;
}

void MarkResultsPending(const std::string& folder) {
  const std::string hash = ScriptHashOfFile(esoplate::JoinPath(folder, ScriptFileName));
  esoplate::SaveTextAtomically(ResultsStampText(hash, false), StampPath(folder));
}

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

void CheckResultsOfScript(const std::string& folder) {
  if (!HasResultsStamp(folder)) return;
  const Stamp stamp = ReadStamp(folder);
  const std::string head = "The results in \"" + folder + "\" are not those of its " + ScriptFileName + ": ";
  const std::string what = ". Run Gen Model again";
  if (!stamp.complete) throw esoplate::Error(head + "the last analysis did not finish" + what);
  const std::string script = esoplate::JoinPath(folder, ScriptFileName);
  struct stat st;
  if (::lstat(script.c_str(), &st) != 0 && errno == ENOENT)
    throw esoplate::Error(head + "there is no " + ScriptFileName + what);
  if (ScriptHashOfFile(script) != stamp.hash)
    throw esoplate::Error(head + std::string(ScriptFileName) + " was written after them and has not been analysed" +
                          what);
}

void CommitResults(esoplate::FileSet& set, const std::string& folder, const std::string& hash, int resultFiles) {
  // Result files of an earlier, larger plate would not belong to this one.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    int k = 0;
    if (IsResultFileName(it->path().filename().string(), k) && k >= resultFiles)
      set.Remove(esoplate::JoinPath(folder, it->path().filename().string()));
  }
  if (ec) throw esoplate::Error("Cannot list the folder \"" + folder + "\". " + ec.message());
  const std::string stampPath = StampPath(folder);
  set.Write(stampPath, ResultsStampText(hash, true));
  // Without an earlier stamp a set cut off half-way would be read as whole:
  // it is pending until every file is in place.
  const bool unstamped = !HasResultsStamp(folder);
  if (unstamped) esoplate::SaveTextAtomically(ResultsStampText(hash, false), stampPath);
  try {
    set.Commit();
  } catch (...) {
    if (unstamped) ::unlink(stampPath.c_str());
    throw;
  }
}

}  // namespace analysis
