#include "solver/recorder.h"

#include "base/files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

#include "solver/error.h"
#include "solver/parallel.h"

namespace solver {

namespace {

// printf "%.6g" of a finite nonzero v from 1e-15 to 1e15 in magnitude, or
// nullptr when the sixth digit's rounding is too close to call in double
// arithmetic (then the exact conversion decides). The general exact
// conversion takes most of the time of writing the results; this is a few
// multiplications.
char* FastG6(char* p, double v) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const double a = std::fabs(v);
  if (!(a >= 1e-15 && a < 1e15)) return nullptr;
  // The decimal exponent, give or take one, from the binary one.
  std::uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const int e2 = int((bits >> 52) & 0x7ff) - 1023;  // a in [2^e2, 2^(e2+1))
  int e = int(std::floor(e2 * 0.30102999566398120));
  // Scaled to six digits before the point; powers of ten to 1e22 are
  // exact, so m is a * 10^(5-e) rounded once.
  auto scaled = [&](int x) { return 5 - x >= 0 ? a * kPow10[5 - x] : a / kPow10[x - 5]; };
  double m = scaled(e);
  if (m < 1e5) m = scaled(--e);
  else if (m >= 1e6) m = scaled(++e);
  const double whole = std::floor(m), frac = m - whole;
  if (std::fabs(frac - 0.5) < 1e-6) return nullptr;  // near a tie: m's error is below 1e-9
  long r = long(whole) + (frac > 0.5);
  if (r >= 1000000) r /= 10, ++e;
  char d[6];
  for (int i = 5; i >= 0; --i) d[i] = char('0' + r % 10), r /= 10;
  if (v < 0) *p++ = '-';
  int last = 5;  // the last digit kept: trailing zeros go
  while (last > 0 && d[last] == '0') --last;
  if (e < -4 || e >= 6) {
    *p++ = d[0];
    if (last > 0) {
      *p++ = '.';
      for (int i = 1; i <= last; ++i) *p++ = d[i];
    }
    *p++ = 'e';
    *p++ = e < 0 ? '-' : '+';
    const int x = e < 0 ? -e : e;
    if (x >= 10) *p++ = char('0' + x / 10);
    else *p++ = '0';
    *p++ = char('0' + x % 10);
  } else if (e >= 0) {
    for (int i = 0; i <= e; ++i) *p++ = d[i];
    if (last > e) {
      *p++ = '.';
      for (int i = e + 1; i <= last; ++i) *p++ = d[i];
    }
  } else {
    *p++ = '0';
    *p++ = '.';
    for (int i = -1; i > e; --i) *p++ = '0';
    for (int i = 0; i <= last; ++i) *p++ = d[i];
  }
  return p;
}

}  // namespace

void AppendNumber(std::string& out, double v, int digits) {
  if (v == 0.0) {
    out += std::signbit(v) ? "-0" : "0";
    return;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
  out.append(buf, r.ptr);
}

void AppendNumber(std::string& out, double v) {
  if (v == 0.0) {  // a quarter of a plate's values (its transverse shears)
    out += std::signbit(v) ? "-0" : "0";
    return;
  }
  char buf[32];
  if (char* end = FastG6(buf, v)) {
    out.append(buf, end);
    return;
  }
  // to_chars with general format and a precision is specified as printf %g.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  out.append(buf, r.ptr);
}

namespace {

[[noreturn]] void Refused(const std::string& path, int err) {
  if (err == EISDIR) throw ModelError("cannot write \"" + path + "\": \"" + path + "\" is a folder, not a file");
  if (err == esoplate::NotARegularFile)
    throw ModelError("cannot write \"" + path + "\": it is not a regular file, which a result file may not replace");
  throw ModelError("cannot write \"" + path + "\": " + std::strerror(err));
}

mode_t FileMode() {
  // The umask can only be read by setting it, so that happens once, before
  // any files are written in parallel.
  static const mode_t mask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return 0666 & ~mask;
}

// Writes `text` to a new temporary file beside `path`; returns its name.
std::string WriteTemporary(const std::string& path, std::string_view text) {
  std::string tmp = path + ".XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) throw ModelError("cannot create \"" + path + "\": " + std::strerror(errno));
  // mkstemp makes the file private; give it the ordinary permissions.
  fchmod(fd, FileMode());
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw ModelError("cannot write \"" + path + "\": " + std::strerror(err));
    }
    p += n;
    left -= size_t(n);
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw ModelError("cannot write \"" + path + "\": " + std::strerror(err));
  }
  return tmp;
}

}  // namespace

void RequireFileTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) Refused(path, EISDIR);
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) Refused(path, esoplate::NotARegularFile);
}

void WriteFileReplacing(const std::string& path, const std::string& text) { WriteFilesReplacing({{path, text}}); }

void WriteFilesReplacing(const std::vector<std::pair<std::string, std::string_view>>& files) {
  // The last text for each path; the set is refused before anything is written.
  std::unordered_map<std::string_view, size_t> lastFor;
  for (size_t i = 0; i < files.size(); ++i) lastFor[files[i].first] = i;
  std::vector<size_t> order;
  for (size_t i = 0; i < files.size(); ++i)
    if (lastFor[files[i].first] == i) order.push_back(i);
  for (size_t i : order) RequireFileTarget(files[i].first);
  std::vector<std::pair<std::string, std::string>> moves(order.size());  // temporary, path
  std::vector<std::string> errors(order.size());
  ParallelFor(order.size(), 16, [&](size_t begin, size_t end, int) {
    for (size_t k = begin; k < end; ++k) {
      const auto& [path, text] = files[order[k]];
      try {
        moves[k] = {WriteTemporary(path, text), path};
      } catch (const ModelError& e) {
        errors[k] = e.what();
      }
    }
  });
  for (size_t k = 0; k < order.size(); ++k)
    if (!errors[k].empty()) {
      for (const auto& m : moves)
        if (!m.first.empty()) ::unlink(m.first.c_str());
      throw ModelError(errors[k]);
    }
  const int failed = esoplate::ReplaceFilesTogether(moves);
  if (failed >= 0) Refused(moves[size_t(failed)].second, errno);
}

ElementRecorder::ElementRecorder(std::string file, bool time, std::vector<int> tags, bool range)
    : Recorder(std::move(file), time), tags_(std::move(tags)), range_(range) {
  if (range_) {
    if (tags_[0] > tags_[1]) std::swap(tags_[0], tags_[1]);
  }
}

void ElementRecorder::record(const Domain& domain) {
  if (resolvedFor_ != domain.structureVersion()) {
    // Tags with no element are left out, without a placeholder.
    elements_.clear();
    if (range_) {
      const long long lo = tags_[0], hi = tags_[1];
      if (hi - lo <= 4 * (long long)domain.elements().size() + 64) {
        for (long long t = lo; t <= hi; ++t) {
          int i = domain.elementIndex(int(t));
          if (i >= 0) elements_.push_back(i);
        }
      } else {
        const auto& els = domain.elements();
        for (size_t i = 0; i < els.size(); ++i)
          if (els[i].tag() >= lo && els[i].tag() <= hi) elements_.push_back(int(i));
        std::sort(elements_.begin(), elements_.end(),
                  [&](int a, int b) { return els[size_t(a)].tag() < els[size_t(b)].tag(); });
      }
    } else {
      for (int t : tags_) {
        int i = domain.elementIndex(t);
        if (i >= 0) elements_.push_back(i);
      }
    }
    resolvedFor_ = domain.structureVersion();
  }
  if (!time_ && elements_.empty()) return;
  std::string& out = text_;
  bool first = true;
  if (time_) {
    append(domain.time);
    first = false;
  }
  for (int i : elements_)
    for (double v : domain.elements()[size_t(i)].resultants()) {
      if (!first) out += ' ';
      first = false;
      append(v);
    }
  out += '\n';
}

NodeRecorder::NodeRecorder(std::string file, bool time, std::vector<int> tags, bool range,
                           std::vector<int> dofs)
    : Recorder(std::move(file), time), tags_(std::move(tags)), range_(range), dofs_(std::move(dofs)) {
  if (range_ && tags_[0] > tags_[1]) std::swap(tags_[0], tags_[1]);
}

void NodeRecorder::record(const Domain& domain) {
  std::vector<int> nodes;
  if (range_) {
    const long long lo = tags_[0], hi = tags_[1];
    if (hi - lo <= 4 * (long long)domain.nodes().size() + 64) {
      for (long long t = lo; t <= hi; ++t) {
        int i = domain.nodeIndex(int(t));
        if (i >= 0) nodes.push_back(i);
      }
    } else {  // a wide range over few nodes: look at the nodes instead
      const auto& all = domain.nodes();
      for (size_t i = 0; i < all.size(); ++i)
        if (all[i].tag >= lo && all[i].tag <= hi) nodes.push_back(int(i));
      std::sort(nodes.begin(), nodes.end(), [&](int a, int b) { return all[size_t(a)].tag < all[size_t(b)].tag; });
    }
  } else {
    for (int t : tags_) {
      int i = domain.nodeIndex(t);
      if (i < 0) throw ModelError("node " + std::to_string(t) + " does not exist (recorder Node)");
      nodes.push_back(i);
    }
  }
  if (!time_ && (nodes.empty() || dofs_.empty())) return;
  bool first = true;
  if (time_) {
    append(domain.time);
    first = false;
  }
  for (int n : nodes)
    for (int d : dofs_) {
      if (!first) text_ += ' ';
      first = false;
      append(domain.nodes()[size_t(n)].disp[size_t(d)]);
    }
  text_ += '\n';
}

}  // namespace solver
