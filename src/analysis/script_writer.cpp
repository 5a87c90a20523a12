#include "analysis/script_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/convert.h"
#include "model/grid.h"

namespace analysis {

std::vector<std::string> Script;

int DirectionFromCaption(const std::string& caption) {
  for (size_t i = 0; i < DirectionCaptions.size(); ++i)
    if (DirectionCaptions[i] == caption) return int(i);
  throw esoplate::Error("Unknown load direction '" + caption + "'; use UX, UZ or UX+UZ");
}

int ResultFileCount(int shellCount) { return (shellCount + 99) / 100; }

void SaveTextAtomically(const std::string& text, const std::string& path) {
  std::string tmp = path + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0)
    throw esoplate::Error("Cannot create file \"" + path + "\". " + std::strerror(errno));
  // mkstemp makes the file private; give it the ordinary permissions.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);

  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw esoplate::Error("Cannot write file \"" + path + "\". " + std::strerror(err));
    }
    p += n;
    left -= size_t(n);
  }
  if (::close(fd) != 0 || std::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw esoplate::Error("Cannot write file \"" + path + "\". " + std::strerror(err));
  }
}

void SaveLinesAtomically(const std::vector<std::string>& lines, const std::string& path) {
  size_t size = 0;
  for (const auto& l : lines) size += l.size() + 2;
  std::string text;
  text.reserve(size);
  for (const auto& l : lines) {
    text += l;
    text += "\r\n";
  }
  SaveTextAtomically(text, path);
}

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

  Script.clear();
  Script.reserve(size_t(model::NodeCount) * 3 + size_t(model::ShellCount) * 1 + 64);
  Script.emplace_back("wipe");
  Script.emplace_back("model basic -ndm 3 -ndf 6");
  for (int k = 1; k <= model::NodeCount; ++k)
    Script.push_back("node " + std::to_string(k) + " " + esoplate::FormatE4(Nodes[k].X) +
                     " 0.000E+000 " + esoplate::FormatE4(Nodes[k].Z));
  for (int k = 1; k <= model::NodeCount; ++k)
    Script.push_back("fix " + std::to_string(k) +
                     (Nodes[k].Fixed ? " 1 1 1 1 1 1;" : " 0 1 0 1 0 1;"));
  Script.emplace_back("nDMaterial ElasticIsotropic 2 2.482E+004 0.3");
  Script.emplace_back("nDMaterial PlateFiber 601 2");
  Script.emplace_back("section PlateFiber 701 601 100.00");
  Script.emplace_back("nDMaterial ElasticIsotropic 3 0.01 0.3");
  Script.emplace_back("nDMaterial PlateFiber 602 3");
  Script.emplace_back("section PlateFiber 702 602 100.00");
  for (int e = 1; e <= model::ShellCount; ++e) {
    const model::TShell& s = Shells[e];
    Script.push_back("element ShellMITC4 " + std::to_string(e) + " " + std::to_string(s.N1) + " " +
                     std::to_string(s.N2) + " " + std::to_string(s.N4) + " " +
                     std::to_string(s.N3) + (s.Alive ? " 701" : " 702"));
  }
  for (int j = 0; j < ResultFileCount(model::ShellCount); ++j)
    Script.push_back(" recorder Element -file ele" + std::to_string(j) + ".out -time -eleRange " +
                     std::to_string(100 * j + 1) + " " + std::to_string(100 * j + 100) +
                     " stresses");
  Script.emplace_back("  pattern Plain 1 Linear { ");
  if (loadTail)
    for (int k = 1; k <= model::NodeCount; ++k)
      if (Nodes[k].Loaded) Script.push_back("load " + std::to_string(k) + loadTail);
  Script.emplace_back("}");
  Script.emplace_back("puts \"analysis\" ");
  Script.emplace_back("constraints Plain ");
  Script.emplace_back("numberer Plain");
  Script.emplace_back("system BandGeneral");
  Script.emplace_back("test EnergyIncr 1.0e-6 200");
  Script.emplace_back("algorithm Newton ");
  Script.emplace_back("integrator LoadControl 1");
  Script.emplace_back("analysis Static");
  Script.emplace_back("analyze 1 ");

  SaveLinesAtomically(Script, ScriptFileName);
}

}  // namespace analysis
