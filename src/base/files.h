// Files replaced whole: every file the system writes goes to a temporary
// file with a unique name in the same folder, which then takes the place of
// the old one in one step. Readers (the analysis program, the window, a
// second process) see the old file or the whole new one, never a part, and
// a failed write leaves the old file and no temporary behind.
#pragma once

#include <string>
#include <string_view>

namespace esoplate {

/// Puts the finished file `tmp` in the place of `path` in one step. Returns
/// false with errno set; a folder named `path` is refused (EISDIR) and left
/// where it is.
bool ReplaceFile(const std::string& tmp, const std::string& path);

/// "<what> \"<path>\". <reason>", or "\"<path>\" is a folder, not a file"
/// for EISDIR.
std::string FileErrorMessage(const std::string& what, const std::string& path, int err);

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

private:
  [[noreturn]] void Fail();
  std::string path_, tmp_;
  int fd_ = -1;
  bool done_ = false;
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

/// `folder` and `name` joined with one '/'.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace esoplate
