#include "base/lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "base/error.h"
#include "base/files.h"

namespace esoplate {

FolderLock::FolderLock(const std::string& folder) {
  const std::string path = JoinPath(folder, LockFileName);
  // Close-on-exec: the analysis program must not keep the lock alive after
  // its starter has gone.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    if (errno == EISDIR) throw Error(FileErrorMessage("", path, errno));
    throw Error("Cannot lock the folder \"" + folder + "\". " + std::strerror(errno));
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    std::string holder;
    if (err == EWOULDBLOCK) {
      char buf[32] = {};
      ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
      if (n > 0) {
        std::string pid(buf, size_t(n));
        while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
        if (!pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos)
          holder = " (process " + pid + ")";
      }
    }
    ::close(fd);
    if (err == EWOULDBLOCK)
      throw Error("The folder \"" + folder + "\" is in use by another run" + holder +
                  "; wait until it ends or use another folder");
    throw Error("Cannot lock the folder \"" + folder + "\". " + std::strerror(err));
  }
  // Who holds it, for the message a second run gives.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
  fd_ = fd;
}

FolderLock::~FolderLock() { Release(); }

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void FolderLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor drops the lock
  fd_ = -1;
}

}  // namespace esoplate
