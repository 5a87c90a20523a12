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

bool ReplaceFile(const std::string& tmp, const std::string& path) {
  // A folder of that name is the user's, not an old result: the exchange
  // below would move it aside under the temporary name.
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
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

std::string FileErrorMessage(const std::string& what, const std::string& path, int err) {
  if (err == EISDIR) return "\"" + path + "\" is a folder, not a file";
  return what + " \"" + path + "\". " + std::strerror(err);
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)), tmp_(path_ + ".XXXXXX") {
  // Refused before anything is written, not only when the file is put in place.
  struct stat st;
  if (::lstat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw Error(FileErrorMessage("Cannot create file", path_, EISDIR));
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

void AtomicFile::Fail() {
  throw Error(FileErrorMessage("Cannot write file", path_, errno));
}

void SaveTextAtomically(std::string_view text, const std::string& path) {
  AtomicFile file(path);
  file.Write(text);
  file.Commit();
}

void CopyFileAtomically(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    throw Error("Cannot copy \"" + from + "\" to \"" + to + "\". " + std::strerror(errno));
  AtomicFile file(to);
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
  file.Commit();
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

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace esoplate
