// Files replaced whole: every file the system writes goes to a temporary
// file with a unique name in the same folder, which then takes the place of
// the old one in one step. Readers (the analysis program, the window, a
// second process) see the old file or the whole new one, never a part, and
// a failed write leaves the old file and no temporary behind.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace esoplate {

/// Puts the finished file `tmp` in the place of `path` in one step. Returns
/// false with errno set; a folder named `path` is refused (EISDIR) and left
/// where it is, and so is anything else that is not a regular file or a
/// link, a device or a FIFO say (NotARegularFile).
bool ReplaceFile(const std::string& tmp, const std::string& path);

/// The errno ReplaceFile gives for a device, FIFO or socket in the way.
inline constexpr int NotARegularFile = EINVAL;

/// Puts every finished file `.first` in the place of its `.second`, all or
/// none: should one fail, those already put in place get their old
/// contents back (a name that had none is removed again) and every
/// temporary is removed. Returns the index of the pair that failed, with
/// errno set, or -1. The old files are checked (as ReplaceFile does) before
/// any is replaced. A pair with an empty `.first` removes its `.second`
/// with the others (nothing when it is not there), so a set can drop a
/// file it no longer has.
int ReplaceFilesTogether(const std::vector<std::pair<std::string, std::string>>& files);

/// "<what> \"<path>\". <reason>", "\"<path>\" is a folder, not a file"
/// for EISDIR, "\"<path>\" is not a regular file ..." for NotARegularFile.
std::string FileErrorMessage(const std::string& what, const std::string& path, int err);

/// Creates the folder `path` when missing (its parent must exist) and
/// checks that it is a folder of its own: a link (even to a folder), or
/// anything else that is not a folder, is refused with esoplate::Error
/// naming it, so that nothing is written or removed through it. `what`
/// names it in the message ("The work folder").
void RequireOwnFolder(const std::string& path, const std::string& what);

/// A file being written to a unique temporary name beside `path`; Commit
/// puts it in place, destruction without Commit removes it.
class AtomicFile {
public:
  /// Throws esoplate::Error ("Cannot create file ...") with the reason.
  explicit AtomicFile(std::string path);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  /// Appends bytes; throws "Cannot write file ..." with the reason.
  void Write(std::string_view bytes);
  /// Closes the file and puts it in place; throws as Write.
  void Commit();
  /// Closes the file and hands its temporary over to the caller (for
  /// ReplaceFilesTogether), who removes it; throws as Write.
  std::string Close();

private:
  [[noreturn]] void Fail();
  std::string path_, tmp_;
  int fd_ = -1;
  bool done_ = false;
};

/// Files written beside their places and then put in place together
/// (ReplaceFilesTogether): should any write or replacement fail, every old
/// file stays as it was and no temporary is left.
class FileSet {
public:
  FileSet() = default;
  ~FileSet();
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  /// The new `path`; throws as AtomicFile.
  void Write(const std::string& path, std::string_view bytes);
  /// A copy of the file `from` as the new `to`; throws as CopyFileAtomically.
  void Copy(const std::string& from, const std::string& to);
  /// `path` goes with the set. Only a file or a link: anything else of
  /// that name is not ours and stays.
  void Remove(const std::string& path);
  /// Puts the set in place; throws "Cannot write file ..." naming the file
  /// that failed, the old set left whole.
  void Commit();

private:
  std::vector<std::pair<std::string, std::string>> files_;
};

/// Writes `text` to `path` through an AtomicFile.
void SaveTextAtomically(std::string_view text, const std::string& path);

/// Copies the file `from` over `to` through an AtomicFile.
void CopyFileAtomically(const std::string& from, const std::string& to);

/// Opens `path` for reading without blocking (a FIFO without a writer is
/// refused, not waited on) and checks that it is a regular file; returns the
/// descriptor, which the caller closes, and the file's size in `size`.
/// Throws "Cannot open file ..." with the reason, or "<what> "<path>" is not
/// a regular file".
int OpenRegularFile(const std::string& path, const std::string& what, long long& size);

/// Reads at most `size` bytes from the descriptor (as OpenRegularFile
/// gives it) and closes it; a file that shrank meanwhile gives what it has.
std::string ReadAndClose(int fd, long long size);

/// `folder` and `name` joined with one '/'.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace esoplate
