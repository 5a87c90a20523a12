#include "base/lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <csignal>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "base/error.h"
#include "base/files.h"

namespace esoplate {

namespace {

// The lock files this process holds alone, by device and inode: flock locks
// belong to an open file, so the process's own reader would otherwise wait
// on its own writer.
using FileId = std::pair<dev_t, ino_t>;
std::mutex heldMutex;
std::set<FileId>& HeldFiles() {
  static std::set<FileId> held;
  return held;
}

FileId IdOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return {0, 0};
  return {st.st_dev, st.st_ino};
}

}  // namespace

FolderLock::FolderLock(const std::string& folder, LockMode mode) {
  const std::string path = JoinPath(folder, LockFileName);
  const bool exclusive = mode == LockMode::Exclusive;
  // Close-on-exec: the analysis program must not keep the lock alive after
  // its starter has gone. Non-blocking: a FIFO in its place is not waited on.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0 && !exclusive && (errno == EACCES || errno == EROFS)) {
    // A reader in a folder it may not write: the lock file as it is, or
    // none when there is none (then no writer can have made one either).
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) return;
  }
  // No folder: nothing to read, and the reader's own message says so.
  if (fd < 0 && !exclusive && errno == ENOENT) return;
  if (fd < 0) {
    if (errno == EISDIR) throw Error(FileErrorMessage("", path, errno));
    if (errno == ELOOP)
      throw Error("The lock file \"" + path + "\" is a link; remove it (the tool makes its own)");
    throw Error("Cannot lock the folder \"" + folder + "\". " + std::strerror(errno));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    const bool linked = S_ISREG(st.st_mode) && st.st_nlink > 1;
    ::close(fd);
    throw Error("The lock file \"" + path + "\" " +
                (linked ? "has another name (a hard link); remove it (the tool makes its own)"
                        : "is not a regular file; remove it (the tool makes its own)"));
  }
  if (!exclusive) {
    std::lock_guard guard(heldMutex);
    if (HeldFiles().count({st.st_dev, st.st_ino})) {
      ::close(fd);
      return;  // held by this process alone already
    }
  }
  while (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    std::string holder;
    if (err == EWOULDBLOCK) {
      char buf[32] = {};
      ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
      if (n > 0) {
        std::string pid(buf, size_t(n));
        while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
        // A killed writer's id stays in the file: a process that is gone is not named.
        if (!pid.empty() && pid.size() < 10 && pid.find_first_not_of("0123456789") == std::string::npos &&
            !(::kill(pid_t(std::stol(pid)), 0) != 0 && errno == ESRCH))
          holder = " (process " + pid + ")";
      }
    }
    ::close(fd);
    if (err == EWOULDBLOCK) {
      // An empty file: readers hold it, and they write no id.
      if (holder.empty() && exclusive)
        throw Error("The folder \"" + folder + "\" is being read by another command; wait until it ends or use "
                    "another folder");
      throw Error("The folder \"" + folder + "\" is in use by another run" + holder +
                  "; wait until it ends or use another folder");
    }
    throw Error("Cannot lock the folder \"" + folder + "\". " + std::strerror(err));
  }
  if (exclusive) {
    // Who holds it, for the message a second run gives.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    std::lock_guard guard(heldMutex);
    HeldFiles().insert({st.st_dev, st.st_ino});
  }
  fd_ = fd;
  exclusive_ = exclusive;
}

FolderLock::~FolderLock() { Release(); }

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(other.fd_), exclusive_(other.exclusive_) {
  other.fd_ = -1;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    exclusive_ = other.exclusive_;
    other.fd_ = -1;
  }
  return *this;
}

void FolderLock::Release() {
  if (fd_ < 0) return;
  if (exclusive_) {
    // The id goes with the lock: a reader's refusal must not name a process long gone.
    (void)!::ftruncate(fd_, 0);
    std::lock_guard guard(heldMutex);
    HeldFiles().erase(IdOf(fd_));
  }
  ::close(fd_);  // closing the only descriptor drops the lock
  fd_ = -1;
}

}  // namespace esoplate
