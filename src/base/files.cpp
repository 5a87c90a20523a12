#include "base/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/error.h"

namespace esoplate {

namespace {

// Read once: umask() can only be read by setting it, and files are written
// from more than one thread.
mode_t FileMode() {
  static const mode_t mode = [] {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
  }();
  return mode;
}

}  // namespace

namespace {

// 0, or why the thing named `path` may not be replaced by a file.
int RefusedTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return 0;
  // A folder of that name is the user's, not an old result: the exchange
  // would move it aside under the temporary name. A device or FIFO is no
  // result of ours either (as root, /dev/null would go).
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return NotARegularFile;
  return 0;
}

}  // namespace

bool ReplaceFile(const std::string& tmp, const std::string& path) {
  struct stat st;
  if (const int err = RefusedTarget(path)) {
    errno = err;
    return false;
  }
  // Exchanging the names rather than renaming over the old file: on ext4 a
  // rename over a file forces the new one's data to disk at once, which made
  // every cycle wait on the disk.
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    // A folder that appeared since the check goes back where it was.
    if (::lstat(tmp.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
      errno = EISDIR;
      return false;
    }
    ::unlink(tmp.c_str());  // now the old contents
    return true;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;  // nothing to exchange with
}

namespace {

// A free name beside `path` in the temporaries' form ("<path>.XXXXXX", not
// all small letters), so that a killed writer's leftover is known as one.
std::string AsideName(const std::string& path, unsigned n) {
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  unsigned long long v = (unsigned long long)::getpid() * 7919u + n;
  std::string suffix(6, '0');
  for (int i = 5; i >= 0; --i, v /= 36) suffix[size_t(i)] = digits[v % 36];
  return path + "." + suffix;
}

// Moves `path` aside to a free name, returned in `aside`; ENOENT when there
// is nothing there.
bool MoveAside(const std::string& path, std::string& aside) {
  for (unsigned n = 0; n < 1000; ++n) {
    aside = AsideName(path, n);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL) {  // no such flag here: checked, then renamed
      struct stat st;
      if (::lstat(aside.c_str(), &st) == 0) continue;
      if (std::rename(path.c_str(), aside.c_str()) == 0) return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

}  // namespace

int ReplaceFilesTogether(const std::vector<std::pair<std::string, std::string>>& files) {
  for (size_t i = 0; i < files.size(); ++i)
    if (const int err = RefusedTarget(files[i].second)) {
      for (const auto& f : files)
        if (!f.first.empty()) ::unlink(f.first.c_str());
      errno = err;
      return int(i);
    }
  // Each old file is kept under its temporary's name (or, for a removal,
  // under a name of its own) until all are in place.
  enum class Done { Nothing, Exchanged, Renamed, MovedAside };
  std::vector<Done> done(files.size(), Done::Nothing);
  std::vector<std::string> aside(files.size());
  int failed = -1, err = 0;
  for (size_t i = 0; i < files.size() && failed < 0; ++i) {
    const char* tmp = files[i].first.c_str();
    const char* path = files[i].second.c_str();
    if (files[i].first.empty()) {
      if (MoveAside(files[i].second, aside[i])) {
        done[i] = Done::MovedAside;
      } else if (errno != ENOENT) {
        failed = int(i);
        err = errno;
      }
    } else if (::renameat2(AT_FDCWD, tmp, AT_FDCWD, path, RENAME_EXCHANGE) == 0) {
      done[i] = Done::Exchanged;
      struct stat st;
      if (::lstat(tmp, &st) == 0 && (S_ISDIR(st.st_mode) || (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)))) {
        // Appeared since the check: it goes back before anything else.
        failed = int(i);
        err = S_ISDIR(st.st_mode) ? EISDIR : NotARegularFile;
      }
    } else if (errno == ENOENT && ::renameat2(AT_FDCWD, tmp, AT_FDCWD, path, RENAME_NOREPLACE) == 0) {
      done[i] = Done::Renamed;
    } else if (errno == EINVAL && std::rename(tmp, path) == 0) {
      // A file system without exchange: in place, but past undoing.
    } else {
      failed = int(i);
      err = errno;
    }
  }
  for (size_t i = files.size(); i-- > 0;) {
    const char* tmp = files[i].first.c_str();
    const char* path = files[i].second.c_str();
    if (done[i] == Done::MovedAside) {
      if (failed >= 0) ::rename(aside[i].c_str(), path);
      else ::unlink(aside[i].c_str());
      continue;
    }
    if (files[i].first.empty()) continue;
    if (failed >= 0) {
      if (done[i] == Done::Exchanged) ::renameat2(AT_FDCWD, tmp, AT_FDCWD, path, RENAME_EXCHANGE);
      else if (done[i] == Done::Renamed) ::rename(path, tmp);
    }
    ::unlink(tmp);  // the old contents, or the new file that did not go in
  }
  if (failed >= 0) errno = err;
  return failed;
}

std::string FileErrorMessage(const std::string& what, const std::string& path, int err) {
  if (err == EISDIR) return "\"" + path + "\" is a folder, not a file";
  if (err == NotARegularFile) return "\"" + path + "\" is not a regular file; it is left alone";
  return what + " \"" + path + "\". " + std::strerror(err);
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)), tmp_(path_ + ".XXXXXX") {
  // Refused before anything is written, not only when the file is put in place.
  if (const int err = RefusedTarget(path_)) throw Error(FileErrorMessage("Cannot create file", path_, err));
  fd_ = mkostemp(tmp_.data(), O_CLOEXEC);
  if (fd_ < 0) throw Error(FileErrorMessage("Cannot create file", path_, errno));
  // mkstemp makes the file private; give it the ordinary permissions.
  fchmod(fd_, FileMode());
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!done_) ::unlink(tmp_.c_str());
}

void AtomicFile::Write(std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail();
    }
    p += n;
    left -= size_t(n);
  }
}

void AtomicFile::Commit() {
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 || !ReplaceFile(tmp_, path_)) Fail();
  done_ = true;
}

std::string AtomicFile::Close() {
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail();
  done_ = true;
  return tmp_;
}

void AtomicFile::Fail() {
  throw Error(FileErrorMessage("Cannot write file", path_, errno));
}

void SaveTextAtomically(std::string_view text, const std::string& path) {
  AtomicFile file(path);
  file.Write(text);
  file.Commit();
}

namespace {

// Copies the file `from` into `file`, the new `to`.
void CopyInto(AtomicFile& file, const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    throw Error("Cannot copy \"" + from + "\" to \"" + to + "\". " + std::strerror(errno));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(in);
      throw Error("Cannot copy \"" + from + "\" to \"" + to + "\". " + std::strerror(err));
    }
    if (n == 0) break;
    try {
      file.Write(std::string_view(buf, size_t(n)));
    } catch (...) {
      ::close(in);
      throw;
    }
  }
  ::close(in);
}

}  // namespace

void CopyFileAtomically(const std::string& from, const std::string& to) {
  // The source is opened first: a missing one leaves no temporary behind.
  if (::access(from.c_str(), R_OK) != 0)
    throw Error("Cannot copy \"" + from + "\" to \"" + to + "\". " + std::strerror(errno));
  AtomicFile file(to);
  CopyInto(file, from, to);
  file.Commit();
}

FileSet::~FileSet() {
  for (const auto& f : files_)
    if (!f.first.empty()) ::unlink(f.first.c_str());
}

void FileSet::Write(const std::string& path, std::string_view bytes) {
  AtomicFile file(path);
  file.Write(bytes);
  files_.emplace_back(file.Close(), path);
}

void FileSet::Copy(const std::string& from, const std::string& to) {
  if (::access(from.c_str(), R_OK) != 0)
    throw Error("Cannot copy \"" + from + "\" to \"" + to + "\". " + std::strerror(errno));
  AtomicFile file(to);
  CopyInto(file, from, to);
  files_.emplace_back(file.Close(), to);
}

void FileSet::Remove(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) return;
  files_.emplace_back(std::string(), path);
}

void FileSet::Commit() {
  auto files = std::move(files_);
  files_.clear();
  const int failed = ReplaceFilesTogether(files);  // removes every temporary
  if (failed >= 0) throw Error(FileErrorMessage("Cannot write file", files[size_t(failed)].second, errno));
}

int OpenRegularFile(const std::string& path, const std::string& what, long long& size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw Error("Cannot open file \"" + path + "\". " + std::strerror(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Error(what + " \"" + path + "\" is not a regular file");
  }
  size = st.st_size;
  return fd;
}

std::string ReadAndClose(int fd, long long size) {
  std::string text(size_t(size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  ::close(fd);
  text.resize(done);
  return text;
}

void RequireOwnFolder(const std::string& path, const std::string& what) {
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
    throw Error("Cannot create the folder \"" + path + "\". " + std::strerror(errno));
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0)
    throw Error("Cannot create the folder \"" + path + "\". " + std::strerror(errno));
  if (S_ISLNK(st.st_mode))
    throw Error(what + " \"" + path + "\" is a link; the tool writes only into a folder of its own there (remove the link)");
  if (!S_ISDIR(st.st_mode)) throw Error(what + " \"" + path + "\" is not a folder");
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace esoplate
