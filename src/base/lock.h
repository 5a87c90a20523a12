// One user of a folder at a time. A run, or a window's command and the
// analysis it starts, holds an advisory lock on a file in the folder it
// writes; a second one in the same folder stops at once instead of mixing
// its files with the first's. The kernel drops the lock when the holder
// ends, however it ends, so no stale lock is ever left to clean up.
#pragma once

#include <string>

namespace esoplate {

/// Name of the lock file each locked folder holds.
inline constexpr const char* LockFileName = ".esoplate.lock";

/// Writers hold a folder alone; readers share it with other readers.
enum class LockMode { Exclusive, Shared };

class FolderLock {
public:
  /// Not holding anything yet.
  FolderLock() = default;
  /// Locks `folder` (which must exist); throws esoplate::Error naming the
  /// folder when another process holds it (a writer, or for Exclusive any
  /// reader too). A lock file that is a link, has a second name or is not a
  /// regular file is refused: writing the holder's id would change a file
  /// outside the folder. A shared lock on a folder this process holds
  /// alone is granted without a second lock (its own writer is not in its way).
  explicit FolderLock(const std::string& folder, LockMode mode = LockMode::Exclusive);
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  /// True while the lock is held.
  bool Held() const { return fd_ >= 0; }
  /// Gives the lock up (nothing when not held).
  void Release();

private:
  int fd_ = -1;
  bool exclusive_ = false;
};

}  // namespace esoplate
