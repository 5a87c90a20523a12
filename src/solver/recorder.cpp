#include "solver/recorder.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "solver/error.h"

namespace solver {

void AppendNumber(std::string& out, double v) {
  if (v == 0.0) {  // a quarter of a plate's values (its transverse shears)
    out += std::signbit(v) ? "-0" : "0";
    return;
  }
  char buf[32];
  // to_chars with general format and a precision is specified as printf %g.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  out.append(buf, r.ptr);
}

namespace {

// Puts tmp in the place of path atomically. A rename over an existing file
// makes ext4 write the new file's data out there and then (auto_da_alloc),
// which costs more than the rest of writing it; exchanging the two names
// and removing the old file does not.
bool Replace(const std::string& tmp, const std::string& path) {
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(tmp.c_str());  // the old results; the new ones are in place either way
    return true;
  }
  // No file to exchange with (or no support for it): an ordinary rename.
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

void WriteFileReplacing(const std::string& path, const std::string& text) {
  std::string tmp = path + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) throw ModelError("cannot create \"" + path + "\": " + std::strerror(errno));
  // mkstemp makes the file private; give it the ordinary permissions. The
  // umask can only be read by setting it, so that happens once, before any
  // files are written in parallel.
  static const mode_t mask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }();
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
      throw ModelError("cannot write \"" + path + "\": " + std::strerror(err));
    }
    p += n;
    left -= size_t(n);
  }
  if (::close(fd) != 0 || !Replace(tmp, path)) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw ModelError("cannot write \"" + path + "\": " + std::strerror(err));
  }
}

ElementRecorder::ElementRecorder(std::string file, bool time, std::vector<int> tags, bool range)
    : Recorder(std::move(file), time), tags_(std::move(tags)), range_(range) {
  if (range_) {
    if (tags_[0] > tags_[1]) std::swap(tags_[0], tags_[1]);
  }
}

void ElementRecorder::record(const Domain& domain) {
  if (resolvedFor_ != domain.version()) {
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
    resolvedFor_ = domain.version();
  }
  if (!time_ && elements_.empty()) return;
  std::string& out = text_;
  bool first = true;
  if (time_) {
    AppendNumber(out, domain.time);
    first = false;
  }
  for (int i : elements_)
    for (double v : domain.elements()[size_t(i)].resultants()) {
      if (!first) out += ' ';
      first = false;
      AppendNumber(out, v);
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
    AppendNumber(text_, domain.time);
    first = false;
  }
  for (int n : nodes)
    for (int d : dofs_) {
      if (!first) text_ += ' ';
      first = false;
      AppendNumber(text_, domain.nodes()[size_t(n)].disp[size_t(d)]);
    }
  text_ += '\n';
}

}  // namespace solver
