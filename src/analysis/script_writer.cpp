#include "analysis/script_writer.h"

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/convert.h"
#include "model/grid.h"

namespace analysis {

LineList Script;

int DirectionFromCaption(const std::string& caption) {
  for (size_t i = 0; i < DirectionCaptions.size(); ++i)
    if (DirectionCaptions[i] == caption) return int(i);
  throw esoplate::Error("Unknown load direction '" + caption + "'; use UX, UZ or UX+UZ");
}

int ResultFileCount(int shellCount) { return (shellCount + 99) / 100; }

bool ReplaceFile(const std::string& tmp, const std::string& path) {
  // Exchanging the names rather than renaming over the old file: on ext4 a
  // rename over a file forces the new one's data to disk at once, which made
  // every cycle wait on the disk.
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(tmp.c_str());  // now the old contents
    return true;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;  // nothing to exchange with
}

namespace {

// Writes through a temporary file in the same folder and renames it over
// `path`, so readers see the old file or the whole new one, never a part.
class AtomicFile {
public:
  explicit AtomicFile(const std::string& path) : path_(path), tmp_(path + ".XXXXXX") {
    fd_ = mkstemp(tmp_.data());
    if (fd_ < 0)
      throw esoplate::Error("Cannot create file \"" + path_ + "\". " + std::strerror(errno));
    // mkstemp makes the file private; give it the ordinary permissions.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
  }
  ~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!done_) ::unlink(tmp_.c_str());
  }
  void Write(const char* p, size_t left) {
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
  void Commit() {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || !ReplaceFile(tmp_, path_)) Fail();
    done_ = true;
  }

private:
  [[noreturn]] void Fail() {
    throw esoplate::Error("Cannot write file \"" + path_ + "\". " + std::strerror(errno));
  }
  std::string path_, tmp_;
  int fd_ = -1;
  bool done_ = false;
};

}  // namespace

void SaveTextAtomically(const std::string& text, const std::string& path) {
  AtomicFile file(path);
  file.Write(text.data(), text.size());
  file.Commit();
}

void LineList::Clear() {
  text_.clear();
  starts_.clear();
}

void LineList::Reserve(size_t lines, size_t bytes) {
  starts_.reserve(lines);
  text_.reserve(bytes);
}

void LineList::Add(std::string_view line) {
  starts_.push_back(text_.size());
  text_ += line;
  text_ += "\r\n";
}

std::string_view LineList::operator[](size_t i) const {
  size_t end = (i + 1 < starts_.size() ? starts_[i + 1] : text_.size()) - 2;
  return std::string_view(text_).substr(starts_[i], end - starts_[i]);
}

void LineList::SaveToFile(const std::string& path) const { SaveTextAtomically(text_, path); }

void WriteModelScript(int direction) {
  using model::Nodes;
  using model::Shells;
  const char* loadTail = nullptr;
  switch (direction) {
    case UX: loadTail = " 1.000E+005 0.000E+000 0.000E+000 0.000E+000 0.000E+000 0.000E+000"; break;
    case UZ: loadTail = " 0.000E+000 0.000E+000 -1.000E+005 0.000E+000 0.000E+000 0.000E+000"; break;
    case UXUZ: loadTail = " 1.000E+005 0.000E+000 -1.000E+005 0.000E+000 0.000E+000 0.000E+000"; break;
    default: break;
  }

  Script.Clear();
  Script.Reserve(2 * size_t(model::NodeCount) + size_t(model::ShellCount) * 101 / 100 + 64,
                 75 * size_t(model::NodeCount) + 45 * size_t(model::ShellCount) + 1024);
  std::string line;  // reused, so lines cost no allocation
  auto num = [&line](long long v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    line.append(buf, end);
  };
  Script.Add("wipe");
  Script.Add("model basic -ndm 3 -ndf 6");
  for (int k = 1; k <= model::NodeCount; ++k) {
    line = "node ";
    num(k);
    line += ' ';
    line += esoplate::FormatE4(Nodes[k].X);
    line += " 0.000E+000 ";
    line += esoplate::FormatE4(Nodes[k].Z);
    Script.Add(line);
  }
  for (int k = 1; k <= model::NodeCount; ++k) {
    line = "fix ";
    num(k);
    line += Nodes[k].Fixed ? " 1 1 1 1 1 1;" : " 0 1 0 1 0 1;";
    Script.Add(line);
  }
  Script.Add("nDMaterial ElasticIsotropic 2 2.482E+004 0.3");
  Script.Add("nDMaterial PlateFiber 601 2");
  Script.Add("section PlateFiber 701 601 100.00");
  Script.Add("nDMaterial ElasticIsotropic 3 0.01 0.3");
  Script.Add("nDMaterial PlateFiber 602 3");
  Script.Add("section PlateFiber 702 602 100.00");
  for (int e = 1; e <= model::ShellCount; ++e) {
    const model::TShell& s = Shells[e];
    line = "element ShellMITC4 ";
    for (int v : {e, s.N1, s.N2, s.N4, s.N3}) {
      num(v);
      line += ' ';
    }
    line += s.Alive ? "701" : "702";
    Script.Add(line);
  }
  for (int j = 0; j < ResultFileCount(model::ShellCount); ++j) {
    line = " recorder Element -file ele";
    num(j);
    line += ".out -time -eleRange ";
    num(100LL * j + 1);
    line += ' ';
    num(100LL * j + 100);
    line += " stresses";
    Script.Add(line);
  }
  Script.Add("  pattern Plain 1 Linear { ");
  if (loadTail)
    for (int k = 1; k <= model::NodeCount; ++k)
      if (Nodes[k].Loaded) {
        line = "load ";
        num(k);
        line += loadTail;
        Script.Add(line);
      }
  Script.Add("}");
  Script.Add("puts \"analysis\" ");
  Script.Add("constraints Plain ");
  Script.Add("numberer Plain");
  Script.Add("system BandGeneral");
  Script.Add("test EnergyIncr 1.0e-6 200");
  Script.Add("algorithm Newton ");
  Script.Add("integrator LoadControl 1");
  Script.Add("analysis Static");
  Script.Add("analyze 1 ");

  Script.SaveToFile(ScriptFileName);
}

}  // namespace analysis
