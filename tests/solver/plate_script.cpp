/*
 * Turns plate scripts into an in-memory problem and back, so that one model can be solved both
 * ways. Reading goes line by line and replaces the script's tags with zero-based indices through
 * maps local to the call, so fix, section, element and load lines must come after what they refer
 * to. Writing makes new tags from the indices, so a round trip may renumber the model, and it
 * drops the recorders.
 */
#include "plate_script.h"

#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>

namespace solver_test {

PlateScript ReadPlateScript(const std::string& text) {
  PlateScript s;
  std::map<int, int> node, section;
  std::map<int, double> E, nu;
  std::map<int, int> fibre;  // PlateFiber tag -> ElasticIsotropic tag
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Only the first word of a line is taken as a command; after a semicolon the rest becomes
    // extra words, so a second command there is not read.
    for (char& c : line)
      if (c == ';' || c == '\r') c = ' ';
    std::istringstream w(line);
    std::string cmd;
    w >> cmd;
    if (cmd == "node") {
      int tag;
      std::array<double, 3> x;
      w >> tag >> x[0] >> x[1] >> x[2];
      node[tag] = int(s.problem.nodes.size());
      s.problem.nodes.push_back(x);
      // Each node starts free, which keeps fixed parallel to nodes even when no fix line follows.
      s.problem.fixed.push_back({});
    } else if (cmd == "fix") {
      int tag;
      w >> tag;
      for (auto& f : s.problem.fixed.at(size_t(node.at(tag)))) {
        int v;
        w >> v;
        f = v == 1;
      }
    } else if (cmd == "nDMaterial") {
      std::string type;
      int tag;
      w >> type >> tag;
      if (type == "ElasticIsotropic") w >> E[tag] >> nu[tag];
      else w >> fibre[tag];
    } else if (cmd == "section") {
      std::string type;
      int tag, material;
      double h;
      w >> type >> tag >> material >> h;
      // A section names a fibre material, which names the elastic one: 701 leads to 601, then to
      // 2, whose E and nu are stored.
      const int base = fibre.at(material);
      section[tag] = int(s.problem.sections.size());
      s.problem.sections.push_back({E.at(base), nu.at(base), h});
    } else if (cmd == "element") {
      std::string type;
      int tag, sec;
      std::array<int, 4> n;
      w >> type >> tag >> n[0] >> n[1] >> n[2] >> n[3] >> sec;
      // Shells are looked up by tag minus one, so a gap or swap in the tags would pair results
      // with the wrong shell.
      if (tag != int(s.problem.shells.size()) + 1) throw std::runtime_error("elements out of order");
      for (int& i : n) i = node.at(i);
      s.problem.shells.push_back(n);
      s.sectionOfShell.push_back(section.at(sec));
    } else if (cmd == "load") {
      int tag;
      std::array<double, 6> f;
      w >> tag;
      for (double& v : f) w >> v;
      s.problem.loads.emplace_back(node.at(tag), f);
    } else if (cmd == "recorder") {
      std::string word, file;
      int first = 0, last = 0;
      while (w >> word) {
        if (word == "-file") w >> file;
        else if (word == "-eleRange") w >> first >> last;
      }
      s.recorders.push_back({file, first, last});
    }
  }
  return s;
}

std::string WritePlateScript(const solver::PlateProblem& p, const std::vector<int>& sectionOfShell) {
  std::string s = "wipe\nmodel basic -ndm 3 -ndf 6\n";
  char buf[256];
  for (size_t n = 0; n < p.nodes.size(); ++n) {
    // Seventeen significant digits bring a double back exactly, so both analyses start from the
    // same numbers.
    std::snprintf(buf, sizeof buf, "node %zu %.17g %.17g %.17g\n", n + 1, p.nodes[n][0], p.nodes[n][1], p.nodes[n][2]);
    s += buf;
  }
  for (size_t n = 0; n < p.fixed.size(); ++n) {
    s += "fix " + std::to_string(n + 1);
    for (bool f : p.fixed[n]) s += f ? " 1" : " 0";
    s += "\n";
  }
  for (size_t k = 0; k < p.sections.size(); ++k) {
    // Index 0 gives elastic material 1, fibre material 601 and section 701; the offset keeps the
    // two kinds of nDMaterial tag apart.
    std::snprintf(buf, sizeof buf, "nDMaterial ElasticIsotropic %zu %.17g %.17g\nnDMaterial PlateFiber %zu %zu\nsection PlateFiber %zu %zu %.17g\n",
                  k + 1, p.sections[k].E, p.sections[k].nu, 600 + k + 1, k + 1, 700 + k + 1, 600 + k + 1,
                  p.sections[k].thickness);
    s += buf;
  }
  for (size_t e = 0; e < p.shells.size(); ++e) {
    const auto& n = p.shells[e];
    std::snprintf(buf, sizeof buf, "element ShellMITC4 %zu %d %d %d %d %d\n", e + 1, n[0] + 1, n[1] + 1, n[2] + 1,
                  n[3] + 1, 700 + sectionOfShell[e] + 1);
    s += buf;
  }
  s += "pattern Plain 1 Linear {\n";
  // Only the first load case is written; moreLoads is left out.
  for (const auto& [node, f] : p.loads) {
    std::snprintf(buf, sizeof buf, "load %d %.17g %.17g %.17g %.17g %.17g %.17g\n", node + 1, f[0], f[1], f[2], f[3],
                  f[4], f[5]);
    s += buf;
  }
  s += "}\nconstraints Plain\nnumberer Plain\nsystem BandGeneral\ntest EnergyIncr 1.0e-6 200\n"
       "algorithm Newton\nintegrator LoadControl 1\nanalysis Static\nanalyze 1\n";
  return s;
}

}  // namespace solver_test
