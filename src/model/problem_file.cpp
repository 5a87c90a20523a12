/*
 * Turns the JSON text of a problem file into a Problem and writes a Problem back as such text.
 * Reading goes from ReadProblemFile through ParseProblem to Reader, whose section methods fill one
 * Problem in turn; later sections use the mesh size and the shell roles that earlier ones stored.
 * Parts the file leaves out come from the form's own values, and CheckProblem has the last word.
 * Writing goes from SaveProblemFile through ProblemJson, which rebuilds entries that read back as
 * the same shells, nodes and forces. Bad input ends in an esoplate::Error, and while parsing it
 * names the place in the file.
 */
#include "model/problem_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>
#include <unistd.h>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "commands/commands.h"
#include "model/convert.h"

namespace model {

namespace {

using Json = nlohmann::ordered_json;

// Root object, load_cases, a case, its loads, a load, its force: no
// container of a problem file sits deeper.
constexpr size_t MaxDepth = 6;

// At most `n` bytes of `text` (not cutting a UTF-8 sequence), "..." after.
std::string Cut(const std::string& text, size_t n = 60) {
  // The limit counts bytes of the input, before Printable. If text[n] is a continuation byte
  // (10xxxxxx), the cut would fall inside a character, so n steps back to that character's first
  // byte, which is then left out as well.
  if (text.size() <= n) return esoplate::Printable(text);
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return esoplate::Printable(text.substr(0, n)) + "...";
}

// The replace handler swaps invalid UTF-8 for a substitute character; the default handler would
// throw while an error message is being built.
std::string Shown(const Json& v) { return Cut(v.dump(-1, ' ', false, Json::error_handler_t::replace), 40); }

std::string Key(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }
std::string Index(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

// Edit distance between two keys, ignoring case: "weigth" to "weight" costs 2 replacements, "Nu"
// to "nu" costs 0. One row of the table is kept and overwritten for each letter of `a`.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Before each step `diag` holds the previous row's value at j - 1, which row[j - 1] no longer
    // has because it was just overwritten.
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before row[j] changes, since it becomes the diagonal of the next column.
      const size_t up = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (same ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

const char* const SelectorHint = "give shells, rows and cols, nodes, or node_rows and node_cols";

// The corner nodes of the shells, ascending, each once.
std::vector<int> Corners(int nx, const std::vector<int>& shells) {
  std::vector<int> nodes;
  for (int e : shells) {
    // Shell labels start at 1 and run along a row, nx to a row; nodes do the same with nx + 1 to a
    // row. With nx = 4, shell 6 is row 1, column 1, so n1 = 7, n3 = 12 and the corners are 7, 8,
    // 12, 13.
    const int row = (e - 1) / nx, col = (e - 1) % nx;
    const int n1 = row * (nx + 1) + col + 1, n3 = n1 + nx + 1;
    nodes.insert(nodes.end(), {n1, n1 + 1, n3, n3 + 1});
  }
  std::sort(nodes.begin(), nodes.end());
  // Neighbouring shells share corners, so duplicates are normal here. std::unique only drops
  // adjacent equals and needs the sort before it.
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

void SortUnique(std::vector<int>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// What one entry selects: shells named (support or load shells) and nodes.
struct Selection {
  std::vector<int> Shells;
  std::vector<int> Nodes;  // the shells' corners among them
};

// Checks JSON values and stores them in the Problem passed in. It holds only the file's name, for
// messages, and the folder that relative mask names start from, so its methods are const and the
// state of a read lives in the Problem.
class Reader {
public:
  Reader(std::string name, std::string folder) : name_(std::move(name)), folder_(std::move(folder)) {}

  // As this never returns, callers can use it as the last branch of a choice and leave a variable
  // such as `role` or `hold` unset there. Only the name is made printable here; `path` and `what`
  // are inserted as given, so callers pass file text through Cut or Shown.
  [[noreturn]] void Fail(const std::string& path, const std::string& what) const {
    throw esoplate::Error("The problem file \"" + esoplate::Printable(name_) + "\": " +
                          (path.empty() ? "" : path + ": ") + what);
  }

  Json Parse(const std::string& text) const;

  // Refuses a value that is no object and keys outside `known`.
  void Keys(const Json& v, const std::string& path, std::initializer_list<const char*> known) const {
    if (!v.is_object()) Fail(path, "must be an object {...}, not " + Shown(v));
    for (const auto& [key, value] : v.items()) {
      bool ok = false;
      const char* nearest = nullptr;
      // Starts above any real distance, so the first known key is taken at once and `nearest` is
      // set whenever `known` is not empty.
      size_t best = SIZE_MAX;
      for (const char* k : known) {
        // The match itself is case-sensitive while Distance is not: "Mesh" is refused, with 'mesh'
        // offered at distance 0. On equal distances the key listed first wins.
        if (key == k) ok = true;
        const size_t d = Distance(key, k);
        if (d < best) best = d, nearest = k;
      }
      if (ok) continue;
      std::string list;
      for (const char* k : known) list += (list.empty() ? "" : ", ") + std::string(k);
      Fail(Key(path, Cut(key, 40)), "unknown key; the nearest known one is '" + std::string(nearest) +
                                        "' (known here: " + list + ")");
    }
  }

  // Hands back the same value, not a copy, so that a check and a reference can be made in one
  // expression.
  const Json& List(const Json& v, const std::string& path) const {
    if (!v.is_array()) Fail(path, "must be a list [...], not " + Shown(v));
    return v;
  }

  // A whole number in lo .. hi, compared before it is narrowed to int.
  int Whole(const Json& v, const std::string& path, long long lo, long long hi, const std::string& what) const {
    // The way a number is written counts: 3 passes, 3.0 is a floating-point value and is refused.
    if (!v.is_number_integer()) Fail(path, "must be a whole number, not " + Shown(v));
    // An unsigned value above LLONG_MAX would turn negative in the cast. It is held at LLONG_MAX
    // instead, so the range check below sees it as too large.
    const long long n = v.is_number_unsigned() ? (v.get<unsigned long long>() > (unsigned long long)LLONG_MAX
                                                      ? LLONG_MAX
                                                      : (long long)v.get<unsigned long long>())
                                               : v.get<long long>();
    if (n < lo || n > hi)
      Fail(path, what + " " + Shown(v) + " is outside " + std::to_string(lo) + " .. " + std::to_string(hi));
    // Loses nothing as long as callers keep lo and hi within int.
    return int(n);
  }

  double Number(const Json& v, const std::string& path) const {
    if (!v.is_number()) Fail(path, "must be a number, not " + Shown(v));
    const double x = v.get<double>();
    if (!std::isfinite(x)) Fail(path, "must be a finite number, not " + Shown(v));
    return x;
  }

  double Positive(const Json& v, const std::string& path) const {
    const double x = Number(v, path);
    if (!(x > 0)) Fail(path, "must be above 0, not " + Shown(v));
    return x;
  }

  std::string Text(const Json& v, const std::string& path) const {
    if (!v.is_string()) Fail(path, "must be text \"...\", not " + Shown(v));
    return v.get<std::string>();
  }

  // [a, b] with lo <= a <= b <= hi.
  std::pair<int, int> Span(const Json& v, const std::string& path, int lo, int hi, const char* what) const {
    if (!v.is_array() || v.size() != 2) Fail(path, "must be a list of two whole numbers [first, last], not " + Shown(v));
    // Each end is checked by itself first, so the message can point at [0] or [1]. Both ends are
    // included: [2, 2] selects one row.
    const int a = Whole(v[0], Index(path, 0), lo, hi, what);
    const int b = Whole(v[1], Index(path, 1), lo, hi, what);
    if (a > b) Fail(path, Shown(v) + " selects nothing: the first is above the last");
    return {a, b};
  }

  // Labels run from 1 to `count`. Order and repeats are kept as in the file; Select sorts and
  // removes duplicates later.
  std::vector<int> Labels(const Json& v, const std::string& path, int count, const char* what) const {
    List(v, path);
    if (v.empty()) Fail(path, "an empty list selects nothing");
    std::vector<int> labels;
    labels.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) labels.push_back(Whole(v[i], Index(path, i), 1, count, what));
    return labels;
  }

  // The shells and nodes an entry selects; `nodes` false: shells only.
  Selection Select(const Json& entry, const std::string& path, const Problem& p, bool nodes) const {
    Selection s;
    // Tells whether some selector was given. Since Labels refuses an empty list and Span a
    // reversed pair, a given selector has at least one member.
    bool any = false;
    if (entry.contains("shells")) {
      any = true;
      s.Shells = Labels(entry["shells"], Key(path, "shells"), p.ShellCount(), "shell");
    }
    if (entry.contains("rows") || entry.contains("cols")) {
      any = true;
      // Rows and columns select the block where they cross, so one without the other is refused
      // rather than read as the full width or height.
      if (!entry.contains("rows")) Fail(path, "'cols' needs 'rows' beside it");
      if (!entry.contains("cols")) Fail(path, "'rows' needs 'cols' beside it");
      // Rows and columns count from 0, unlike labels. With Nx = 4, rows [1, 1] and cols [0, 2]
      // give shells 5, 6 and 7.
      const auto [r0, r1] = Span(entry["rows"], Key(path, "rows"), 0, p.Ny - 1, "row");
      const auto [c0, c1] = Span(entry["cols"], Key(path, "cols"), 0, p.Nx - 1, "column");
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) s.Shells.push_back(r * p.Nx + c + 1);
    }
    SortUnique(s.Shells);
    if (nodes) {
      s.Nodes = Corners(p.Nx, s.Shells);
      if (entry.contains("nodes")) {
        any = true;
        const std::vector<int> n = Labels(entry["nodes"], Key(path, "nodes"), p.NodeCount(), "node");
        s.Nodes.insert(s.Nodes.end(), n.begin(), n.end());
      }
      if (entry.contains("node_rows") || entry.contains("node_cols")) {
        any = true;
        if (!entry.contains("node_rows")) Fail(path, "'node_cols' needs 'node_rows' beside it");
        if (!entry.contains("node_cols")) Fail(path, "'node_rows' needs 'node_cols' beside it");
        // There is one more row and column of nodes than of shells, so the upper limits are Ny and
        // Nx themselves and a node row is Nx + 1 labels long.
        const auto [i0, i1] = Span(entry["node_rows"], Key(path, "node_rows"), 0, p.Ny, "node row");
        const auto [j0, j1] = Span(entry["node_cols"], Key(path, "node_cols"), 0, p.Nx, "node column");
        for (int i = i0; i <= i1; ++i)
          for (int j = j0; j <= j1; ++j) s.Nodes.push_back(i * (p.Nx + 1) + j + 1);
      }
      // Nodes named directly may also be corners of the selected shells. Each must stay once,
      // because Cases divides a total force by the number of nodes and appends one force for each.
      SortUnique(s.Nodes);
    }
    // Past this point a call with `nodes` true returns at least one node, which Cases relies on
    // when it divides.
    if (!any) Fail(path, std::string("selects nothing: ") + (nodes ? SelectorHint : "give shells, or rows and cols"));
    return s;
  }

  void Mesh(const Json& v, Problem& p) const;
  void Material(const Json& v, Problem& p) const;
  void Regions(const Json& v, Problem& p) const;
  // `by` is indexed by shell label and holds the index of the region that last set the shell's
  // role, or -1; it is used to name the other region in a conflict.
  void Mask(const Json& v, const std::string& path, Problem& p, std::vector<int>& by, int region) const;
  void Supports(const Json& v, Problem& p) const;
  void Cases(const Json& v, Problem& p) const;

private:
  std::string name_, folder_;
};

// Tracks where the parser is, to refuse a key given twice (the parser
// would keep the last silently) and nesting no problem file has.
struct Tracker {
  struct Frame {
    // True for a list, where Count gives the position; false for an object, where Key does.
    bool Array = false;
    // Index of the current element. It starts at -1 so that the first Element call makes it 0.
    long Count = -1;
    // The key being read, shortened for messages.
    std::string Key;
    // The object's keys so far, at full length, so two long keys that differ only after the cut
    // are not taken for the same one.
    std::set<std::string> Keys;
  };
  std::vector<Frame> Frames;

  // Joins the open containers from the outside in: a root at key load_cases, a list at Count 1 and
  // an object at key loads give "load_cases[1].loads". The max keeps a Count of -1 from becoming a
  // huge index.
  std::string Path() const {
    std::string path;
    for (const Frame& f : Frames) path = f.Array ? Index(path, size_t(std::max(f.Count, 0l))) : Key(path, f.Key);
    return path;
  }
  // Called for each value that begins, scalar or container. Inside an object it does nothing, as
  // the key event already marks the place.
  void Element() {
    if (!Frames.empty() && Frames.back().Array) ++Frames.back().Count;
  }
};

// Runs the library's parser with a callback that follows its events. The Error thrown by Fail
// inside the callback is no Json exception, so it passes the handlers below unchanged.
Json Reader::Parse(const std::string& text) const {
  Tracker t;
  auto track = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        // Must come before the push: the new container is an element of the frame that is still on
        // top.
        t.Element();
        // Tested before the push, so six containers may be open and a seventh is refused, before
        // anything inside it is read.
        if (t.Frames.size() >= MaxDepth)
          Fail(t.Path(), "nested deeper than a problem file goes (" + std::to_string(MaxDepth) + " levels)");
        t.Frames.push_back({event == Json::parse_event_t::array_start, -1, "", {}});
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        t.Frames.pop_back();
        break;
      case Json::parse_event_t::key: {
        Tracker::Frame& f = t.Frames.back();
        // Set before the duplicate test, so that Path names the repeated key.
        f.Key = Cut(parsed.get<std::string>(), 40);
        if (!f.Keys.insert(parsed.get<std::string>()).second) Fail(t.Path(), "the key is given twice");
        break;
      }
      case Json::parse_event_t::value:
        t.Element();
        break;
    }
    // Returning false would make the parser drop the value.
    return true;
  };
  // parse_error derives from Json::exception, so its handler has to stand first.
  try {
    return Json::parse(text, track);
  } catch (const Json::parse_error& e) {
    // "[json.exception.parse_error.101] parse error at line 2, column 5: ..."
    std::string what = e.what();
    // Drops the library's bracketed prefix and keeps the text with line and column.
    const size_t at = what.find("parse error");
    if (at != std::string::npos) what = what.substr(at);
    Fail("", "not JSON: " + Cut(what, 200));
  } catch (const Json::exception& e) {
    // A number beyond double: "[json.exception.out_of_range.406] number overflow ..."
    std::string what = e.what();
    const size_t at = what.find("] ");
    if (at != std::string::npos) what = what.substr(at + 2);
    Fail("", "not JSON: " + Cut(what, 200));
  }
}

// Keys left out keep the values already in `p`. The lower limit of 1 matters later, where Nx is a
// divisor and Nx - 1 and Ny - 1 are upper limits.
void Reader::Mesh(const Json& v, Problem& p) const {
  Keys(v, "mesh", {"nx", "ny", "shell_width", "shell_height"});
  if (v.contains("nx")) p.Nx = Whole(v["nx"], "mesh.nx", 1, MaxMeshSize, "nx");
  if (v.contains("ny")) p.Ny = Whole(v["ny"], "mesh.ny", 1, MaxMeshSize, "ny");
  if (v.contains("shell_width")) p.Width = Positive(v["shell_width"], "mesh.shell_width");
  if (v.contains("shell_height")) p.Height = Positive(v["shell_height"], "mesh.shell_height");
}

void Reader::Material(const Json& v, Problem& p) const {
  Keys(v, "material", {"E", "E_soft", "nu", "thickness"});
  if (v.contains("E")) p.StiffModulus = Positive(v["E"], "material.E");
  if (v.contains("E_soft")) p.SoftModulus = Positive(v["E_soft"], "material.E_soft");
  // Compared after both are read, and also when only one was given: a file with just an E below
  // the soft modulus already in `p` is refused. The path then names E, the key the user can find
  // in the file.
  if (p.SoftModulus > p.StiffModulus)
    Fail(v.contains("E_soft") ? "material.E_soft" : "material.E",
         "the soft modulus E_soft (" + esoplate::FormatE4(p.SoftModulus) + ") is above E (" + esoplate::FormatE4(p.StiffModulus) + ")");
  if (v.contains("nu")) {
    p.Poisson = Number(v["nu"], "material.nu");
    if (!(p.Poisson > -1 && p.Poisson < 0.5)) Fail("material.nu", "Poisson's ratio must be above -1 and below 0.5");
  }
  if (v.contains("thickness")) p.Thickness = Positive(v["thickness"], "material.thickness");
}

// Reads one pixel for each shell and sets the role its colour stands for. Image size and shell
// labels depend on Nx and Ny, so the mesh must be read before.
void Reader::Mask(const Json& v, const std::string& path, Problem& p, std::vector<int>& by, int region) const {
  const std::string file = Text(v, path);
  if (file.empty()) Fail(path, "names no image");
  // A relative name is joined to the problem file's folder, not taken from the working directory.
  const std::string full = file[0] == '/' ? file : esoplate::JoinPath(folder_, file);
  const std::string shown = "the image \"" + Cut(file, 200) + "\"";
  long long size = 0;
  int fd = -1;
  try {
    fd = esoplate::OpenRegularFile(full, "The mask", size);
  } catch (const esoplate::Error& e) {
    Fail(path, "cannot read " + shown + ": " + esoplate::Printable(e.what()));
  }
  // The size is checked before a buffer is allocated. The descriptor is a plain int that nothing
  // closes on a throw, so it is closed ahead of Fail.
  if (size > MaxProblemFileBytes) {
    ::close(fd);
    Fail(path, shown + " is larger than " + std::to_string(MaxProblemFileBytes >> 20) + " MB");
  }
  QByteArray bytes(qsizetype(size), '\0');
  qsizetype done = 0;
  // read may deliver less than asked, so it repeats until the buffer is full, the file ends or an
  // error comes. The array is then cut to the bytes that arrived, and the image reader judges
  // them.
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
    if (n <= 0) break;
    done += n;
  }
  ::close(fd);
  bytes.resize(done);
  // The buffer refers to `bytes` without owning it, so `bytes` must stay unchanged and alive until
  // the image is read.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Found from the content, not from the file's ending.
  const QByteArray format = reader.format();
  if (format != "png" && format != "bmp") Fail(path, shown + " is not a PNG or BMP image");
  // The header's size is known before the pixels are decoded.
  const QSize header = reader.size();
  // Refuses an image of the wrong size without spending memory on its pixels. A header that gives
  // no size is let through to the check after decoding.
  if (header.isValid() && (header.width() != p.Nx || header.height() != p.Ny))
    Fail(path, shown + " is " + std::to_string(header.width()) + " x " + std::to_string(header.height()) +
                   " pixels; the mesh is " + std::to_string(p.Nx) + " x " + std::to_string(p.Ny) + " shells");
  QImage image = reader.read();
  if (image.isNull())
    Fail(path, "cannot read " + shown + ": " + esoplate::Printable(reader.errorString().toStdString()));
  // Needed for images whose header gave no size, and it keeps the loops below within the image's
  // lines and pixels.
  if (image.width() != p.Nx || image.height() != p.Ny)
    Fail(path, shown + " is " + std::to_string(image.width()) + " x " + std::to_string(image.height()) +
                   " pixels; the mesh is " + std::to_string(p.Nx) + " x " + std::to_string(p.Ny) + " shells");
  // Fixes the layout at one 32-bit QRgb a pixel, which the cast of the scan line below depends on.
  image = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < p.Ny; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    // Image lines count from the top, shell rows from the bottom line of the image. With Nx = 4
    // and Ny = 3, pixel (1, 0) is row 2 and shell 2 * 4 + 1 + 1 = 10.
    const int row = p.Ny - 1 - y;
    for (int x = 0; x < p.Nx; ++x) {
      const QRgb c = line[x];
      const int r = qRed(c), g = qGreen(c), b = qBlue(c);
      Role role = Role::Design;
      // Needs alpha of at least 128. Dark in all three channels is void, strong red with little
      // green and blue is solid: (200, 30, 30) is solid, while (100, 100, 100) and a transparent
      // black stay design.
      if (qAlpha(c) >= 128 && std::max({r, g, b}) < 64) role = Role::Void;
      else if (qAlpha(c) >= 128 && r >= 192 && g < 64 && b < 64) role = Role::Solid;
      // A design pixel says nothing, so a mask never takes back a role that an earlier region
      // gave.
      if (role == Role::Design) continue;
      const int e = row * p.Nx + x + 1;
      Role& now = p.Roles[size_t(e)];
      // Giving a shell the same role twice is allowed; only void against solid is refused. A role
      // other than Design was set together with `by`, so the region index in the message is valid.
      if (now != Role::Design && now != role)
        Fail(path, "shell " + std::to_string(e) + " (pixel " + std::to_string(x) + ", " + std::to_string(y) +
                       ") is " + (role == Role::Void ? "void" : "solid") + " here but " +
                       (now == Role::Void ? "void" : "solid") + " by regions[" + std::to_string(by[size_t(e)]) + "]");
      now = role;
      by[size_t(e)] = region;
    }
  }
}

void Reader::Regions(const Json& v, Problem& p) const {
  List(v, "regions");
  // One more than the shells, because labels start at 1 and entry 0 stays unused. An empty list of
  // regions also fills Roles; it stays empty only if the file has no 'regions'.
  p.Roles.assign(size_t(p.ShellCount()) + 1, Role::Design);
  std::vector<int> by(p.Roles.size(), -1);
  for (size_t i = 0; i < v.size(); ++i) {
    const std::string path = Index("regions", i);
    const Json& r = v[i];
    Keys(r, path, {"role", "shells", "rows", "cols", "mask"});
    if (r.contains("mask")) {
      // Since the entry has 'mask', a size other than 1 means another key stands beside it.
      if (r.size() != 1) Fail(path, "a mask says each shell's role itself: give 'mask' alone");
      Mask(r["mask"], Key(path, "mask"), p, by, int(i));
      continue;
    }
    if (!r.contains("role")) Fail(path, "has no 'role': give \"void\" or \"solid\"");
    const std::string name = Text(r["role"], Key(path, "role"));
    Role role;
    if (name == "void") role = Role::Void;
    else if (name == "solid") role = Role::Solid;
    else Fail(Key(path, "role"), "'" + Cut(name, 40) + "' is no role: give \"void\" or \"solid\"");
    // The loop binds to a member of the returned Selection, which keeps the whole temporary alive
    // until the loop ends. Going through a function that returns a reference would not.
    for (int e : Select(r, path, p, false).Shells) {
      Role& now = p.Roles[size_t(e)];
      if (now != Role::Design && now != role)
        Fail(path, "shell " + std::to_string(e) + " is " + name + " here but " + (now == Role::Void ? "void" : "solid") +
                       " by regions[" + std::to_string(by[size_t(e)]) + "]");
      now = role;
      by[size_t(e)] = int(i);
    }
  }
}

// Each entry becomes one support with its nodes and its hold, while the shells of all entries are
// gathered in one list. An empty list passes here and does not bring in the form's support points,
// as a missing key would.
void Reader::Supports(const Json& v, Problem& p) const {
  List(v, "supports");
  for (size_t i = 0; i < v.size(); ++i) {
    const std::string path = Index("supports", i);
    const Json& s = v[i];
    Keys(s, path, {"shells", "rows", "cols", "nodes", "node_rows", "node_cols", "fix"});
    if (!s.contains("fix")) Fail(path, "has no 'fix': give \"x\", \"z\", \"xz\" or \"all\"");
    const std::string fix = Text(s["fix"], Key(path, "fix"));
    Hold hold;
    if (fix == "x") hold = Hold::X;
    else if (fix == "z") hold = Hold::Z;
    else if (fix == "xz") hold = Hold::XZ;
    else if (fix == "all") hold = Hold::Clamped;
    else Fail(Key(path, "fix"), "'" + Cut(fix, 40) + "' holds nothing known: give \"x\", \"z\", \"xz\" or \"all\"");
    // `true` also takes the shells' corners as nodes, so naming a shell holds its four corners.
    Selection sel = Select(s, path, p, true);
    p.SupportShells.insert(p.SupportShells.end(), sel.Shells.begin(), sel.Shells.end());
    p.Supports.push_back({std::move(sel.Nodes), hold});
  }
  SortUnique(p.SupportShells);
}

void Reader::Cases(const Json& v, Problem& p) const {
  List(v, "load_cases");
  if (v.empty()) Fail("load_cases", "no load case: a problem needs at least one");
  std::set<std::string> names;
  for (size_t i = 0; i < v.size(); ++i) {
    const std::string path = Index("load_cases", i);
    const Json& c = v[i];
    Keys(c, path, {"name", "weight", "loads"});
    // The reference stays valid through this pass, because the next case is added only in the next
    // one.
    LoadCase& lc = p.Cases.emplace_back();
    // Default names enter the duplicate check too: if the first case is named "case 2" and the
    // second has no name, the second is refused.
    lc.Name = "case " + std::to_string(i + 1);
    if (c.contains("name")) {
      lc.Name = Text(c["name"], Key(path, "name"));
      if (lc.Name.empty()) Fail(Key(path, "name"), "an empty name");
      if (esoplate::Printable(lc.Name) != lc.Name) Fail(Key(path, "name"), "control characters in the name");
    }
    if (!names.insert(lc.Name).second) Fail(Key(path, "name"), "a second case named '" + Cut(lc.Name, 40) + "'");
    if (c.contains("weight")) {
      lc.Weight = Number(c["weight"], Key(path, "weight"));
      if (!(lc.Weight > 0)) Fail(Key(path, "weight"), "the weight must be above 0, not " + Shown(c["weight"]));
    }
    if (!c.contains("loads")) Fail(path, "has no 'loads'");
    const Json& loads = List(c["loads"], Key(path, "loads"));
    if (loads.empty()) Fail(Key(path, "loads"), "no load: a case needs at least one");
    for (size_t k = 0; k < loads.size(); ++k) {
      const std::string lpath = Index(Key(path, "loads"), k);
      const Json& l = loads[k];
      Keys(l, lpath, {"shells", "rows", "cols", "nodes", "node_rows", "node_cols", "force", "force_per_node"});
      const bool total = l.contains("force"), each = l.contains("force_per_node");
      // Equal means both or neither was given.
      if (total == each) Fail(lpath, "give either 'force' (the total) or 'force_per_node'");
      const std::string fpath = Key(lpath, total ? "force" : "force_per_node");
      const Json& f = l[total ? "force" : "force_per_node"];
      if (!f.is_array() || f.size() != 2) Fail(fpath, "must be a vector [fx, fz], not " + Shown(f));
      double fx = Number(f[0], Index(fpath, 0)), fz = Number(f[1], Index(fpath, 1));
      const Selection sel = Select(l, lpath, p, true);
      // Roles are empty if the file has no regions. This test needs Regions to have run before; it
      // looks at the shells a load names, not at nodes given directly.
      if (!p.Roles.empty())
        for (int e : sel.Shells)
          if (p.Roles[size_t(e)] == Role::Void) Fail(lpath, "shell " + std::to_string(e) + " is void: it carries no load");
      // The total is shared equally among distinct nodes. Two shells side by side have 6 corners,
      // so a force of [0, -12] puts -2 on each.
      if (total) fx /= double(sel.Nodes.size()), fz /= double(sel.Nodes.size());
      for (int n : sel.Nodes) lc.Forces.push_back({n, fx, fz});
      p.LoadShells.insert(p.LoadShells.end(), sel.Shells.begin(), sel.Shells.end());
    }
  }
  SortUnique(p.LoadShells);
}

}  // namespace

// Checks in the order in which the sections depend on each other, whatever order the file has them
// in.
Problem ParseProblem(const std::string& text, const std::string& name, const std::string& folder) {
  const Reader r(name, folder);
  const Json root = r.Parse(text);
  r.Keys(root, "", {"version", "mesh", "material", "supports", "load_cases", "regions"});
  if (!root.contains("version")) r.Fail("", "no 'version': a problem file says \"version\": 1");
  // The full int range is allowed here so that a version such as 2 gets the message below and not
  // one about a range.
  if (r.Whole(root["version"], "version", INT_MIN, INT_MAX, "version") != 1)
    r.Fail("version", "version " + Shown(root["version"]) + " is not known: this program reads version 1");

  // A default form supplies what the file leaves out: the mesh size here, the support and load
  // points further down.
  const commands::Fields form;
  Problem p;
  p.Nx = ReadMeshSize(form.Nx, "Nx");
  p.Ny = ReadMeshSize(form.Ny, "Ny");
  // The order matters: the mesh gives the label ranges for everything after it, and regions must
  // be known before loads can be refused on void shells.
  if (root.contains("mesh")) r.Mesh(root["mesh"], p);
  if (root.contains("material")) r.Material(root["material"], p);
  if (root.contains("regions")) r.Regions(root["regions"], p);
  if (root.contains("supports")) r.Supports(root["supports"], p);
  if (root.contains("load_cases")) r.Cases(root["load_cases"], p);

  // Left out: the form's points on this mesh.
  const std::array<std::string, 4> none = {"0", "0", "0", "0"};
  // ProblemOf builds a whole problem from form values. `none` fills the half not wanted here, and
  // only the support half of the result is taken.
  if (!root.contains("supports")) {
    try {
      Problem d = ProblemOf(p.Nx, p.Ny, form.Supports, none, form.Direction);
      p.Supports = std::move(d.Supports);
      p.SupportShells = std::move(d.SupportShells);
    } catch (const esoplate::Error& e) {
      // Says where the points came from, as the user never wrote them in the file.
      r.Fail("supports", std::string("left out, so the form's support points apply, but ") + e.what());
    }
  }
  // The same with the halves exchanged. These load shells did not pass through Cases, so they are
  // tested against the void regions here.
  if (!root.contains("load_cases")) {
    try {
      Problem d = ProblemOf(p.Nx, p.Ny, none, form.Loads, form.Direction);
      p.Cases = std::move(d.Cases);
      p.LoadShells = std::move(d.LoadShells);
    } catch (const esoplate::Error& e) {
      r.Fail("load_cases", std::string("left out, so the form's load points apply, but ") + e.what());
    }
    for (int e : p.LoadShells)
      if (p.RoleOf(e) == Role::Void)
        r.Fail("load_cases", "left out, so the form's load points apply, but shell " + std::to_string(e) +
                                 " is void: it carries no load");
  }
  // Runs last, when each part is in place; its message gets the file's name but no path within it.
  try {
    CheckProblem(p);
  } catch (const esoplate::Error& e) {
    r.Fail("", e.what());
  }
  return p;
}

Problem ReadProblemFile(const std::string& path) {
  long long size = 0;
  int fd = -1;
  try {
    fd = esoplate::OpenRegularFile(path, "The problem file", size);
  } catch (const esoplate::Error& e) {
    throw esoplate::Error(esoplate::Printable(e.what()));
  }
  // Nothing owns the descriptor yet, so it is closed before the throw; otherwise ReadAndClose
  // takes care of it.
  if (size > MaxProblemFileBytes) {
    ::close(fd);
    throw esoplate::Error("The problem file \"" + esoplate::Printable(path) + "\" is larger than " +
                          std::to_string(MaxProblemFileBytes >> 20) + " MB");
  }
  const std::string text = esoplate::ReadAndClose(fd, size);
  const size_t slash = path.rfind('/');
  // Keeps the slash: "a/b.json" gives "a/", and a name without a slash gives an empty folder.
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  return ParseProblem(text, path, folder);
}

namespace {

// The reverse of the words Supports accepts; a new hold needs both places changed.
const char* HoldName(Hold h) {
  switch (h) {
    case Hold::X: return "x";
    case Hold::Z: return "z";
    case Hold::XZ: return "xz";
    case Hold::Clamped: break;
  }
  return "all";
}

// An entry selecting exactly `nodes` (ascending, each once): the named
// shells whose corners all lie among them, and the nodes left over.
Json Selecting(int nx, const std::vector<int>& nodes, const std::vector<int>& named, std::vector<char>& covered) {
  // With nx = 2, nodes 1, 2, 4, 5, 6 and named shells 1 and 2, shell 1 has all its corners (1, 2,
  // 4, 5) and is listed; shell 2 lacks node 3 and is not. Node 6 is left over, so the entry is
  // shells [1], nodes [6].
  std::vector<int> shells;
  for (size_t k = 0; k < named.size(); ++k) {
    const std::vector<int> c = Corners(nx, {named[k]});
    if (std::includes(nodes.begin(), nodes.end(), c.begin(), c.end())) {
      shells.push_back(named[k]);
      // `covered` runs parallel to `named` and is shared by the calls for all entries, so a mark
      // means that at least one entry lists the shell.
      covered[k] = 1;
    }
  }
  const std::vector<int> corners = Corners(nx, shells);
  std::vector<int> rest;
  std::set_difference(nodes.begin(), nodes.end(), corners.begin(), corners.end(), std::back_inserter(rest));
  Json entry = Json::object();
  if (!shells.empty()) entry["shells"] = shells;
  if (!rest.empty()) entry["nodes"] = rest;
  return entry;
}

// The file has no separate list of support or load shells; the reader collects them from the
// entries. A shell that no entry lists would be lost on reading, so writing stops instead.
void AllCovered(const std::vector<int>& named, const std::vector<char>& covered, const char* what) {
  for (size_t k = 0; k < named.size(); ++k)
    if (!covered[k])
      throw esoplate::Error("The problem cannot be written as a file: " + std::string(what) + " shell " +
                            std::to_string(named[k]) + " has corners no entry selects whole");
}

// One line while it fits in 100 columns; else an item a line, and long
// lists of numbers wrapped.
std::string Inline(const Json& v) {
  if (!v.is_structured()) return v.dump();
  std::string out(1, v.is_array() ? '[' : '{');
  bool first = true;
  for (auto it = v.begin(); it != v.end(); ++it, first = false) {
    if (!first) out += ", ";
    // Dumping the key as a JSON string adds the quotes and escapes.
    if (v.is_object()) out += Json(it.key()).dump() + ": ";
    out += Inline(*it);
  }
  return out + (v.is_array() ? ']' : '}');
}

// `indent` is the depth of the enclosing line and `used` the columns its key already takes. What
// does not fit is opened up, and each child is tried on one line again, two columns further in.
void Pretty(const Json& v, size_t indent, size_t used, std::string& out) {
  const std::string line = Inline(v);
  if (indent + used + line.size() <= 100 || !v.is_structured()) {
    out += line;
    return;
  }
  const std::string pad(indent + 2, ' ');
  const bool scalars = v.is_array() && std::none_of(v.begin(), v.end(), [](const Json& e) { return e.is_structured(); });
  out += v.is_array() ? "[\n" : "{\n";
  if (scalars) {
    std::string row;
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string item = it->dump() + (std::next(it) == v.end() ? "" : ",");
      // The 1 is the space between items. A row is written out before the item that would pass
      // column 100, and an item alone on its row is kept however long it is.
      if (!row.empty() && pad.size() + row.size() + 1 + item.size() > 100) {
        out += pad + row + "\n";
        row.clear();
      }
      row += (row.empty() ? "" : " ") + item;
    }
    out += pad + row + "\n";
  } else {
    for (auto it = v.begin(); it != v.end(); ++it) {
      out += pad;
      std::string key;
      if (v.is_object()) key = Json(it.key()).dump() + ": ";
      out += key;
      Pretty(*it, indent + 2, key.size(), out);
      out += std::next(it) == v.end() ? "\n" : ",\n";
    }
  }
  out += std::string(indent, ' ') + (v.is_array() ? ']' : '}');
}

}  // namespace

std::string ProblemJson(const Problem& p) {
  // Comes first because the code below computes with node and shell labels and indexes Roles by
  // them.
  CheckProblem(p);
  Json root;
  root["version"] = 1;
  // The library turns a braced list into an object if each item is a pair that begins with a
  // string, and into an array otherwise.
  root["mesh"] = {{"nx", p.Nx}, {"ny", p.Ny}, {"shell_width", p.Width}, {"shell_height", p.Height}};
  root["material"] = {{"E", p.StiffModulus}, {"E_soft", p.SoftModulus}, {"nu", p.Poisson}, {"thickness", p.Thickness}};

  Json supports = Json::array();
  std::vector<char> covered(p.SupportShells.size(), 0);
  for (size_t i = 0; i < p.Supports.size(); ++i) {
    // A copy, as Selecting needs ascending nodes and the problem itself must not change.
    std::vector<int> nodes = p.Supports[i].Nodes;
    SortUnique(nodes);
    // Its entry would have no selector, which Select refuses on reading.
    if (nodes.empty())
      throw esoplate::Error("The problem cannot be written as a file: support " + std::to_string(i + 1) +
                            " holds no node");
    Json entry = Selecting(p.Nx, nodes, p.SupportShells, covered);
    entry["fix"] = HoldName(p.Supports[i].Holds);
    supports.push_back(std::move(entry));
  }
  AllCovered(p.SupportShells, covered, "support");
  root["supports"] = std::move(supports);

  // Forces become entries of one vector each over runs of ascending nodes,
  // so that they read back in their order.
  Json cases = Json::array();
  covered.assign(p.LoadShells.size(), 0);
  std::set<std::string> names;
  for (const LoadCase& c : p.Cases) {
    // The same demands as Cases makes, so that a file written here is not refused for its names.
    if (c.Name.empty() || esoplate::Printable(c.Name) != c.Name || !names.insert(c.Name).second)
      throw esoplate::Error("The problem cannot be written as a file: the load case name '" + Cut(c.Name, 40) +
                            "' is empty, has control characters or is given twice");
    if (c.Forces.empty())
      throw esoplate::Error("The problem cannot be written as a file: load case '" + esoplate::Printable(c.Name) +
                            "' has no force");
    Json loads = Json::array();
    // Collects a run of exactly equal vectors on rising nodes. Equal forces on nodes 3, 4, 9, 5
    // give two entries, [3, 4, 9] and [5]; as one entry they would be sorted on reading, and a
    // repeated node would be merged.
    for (size_t k = 0; k < c.Forces.size();) {
      const NodalForce& f = c.Forces[k];
      std::vector<int> nodes = {f.Node};
      size_t m = k + 1;
      while (m < c.Forces.size() && c.Forces[m].Fx == f.Fx && c.Forces[m].Fz == f.Fz &&
             c.Forces[m].Node > nodes.back())
        nodes.push_back(c.Forces[m++].Node);
      Json entry = Selecting(p.Nx, nodes, p.LoadShells, covered);
      // Written for each node and not as a total, so reading does no division that could alter the
      // value.
      entry["force_per_node"] = {f.Fx, f.Fz};
      loads.push_back(std::move(entry));
      k = m;
    }
    cases.push_back({{"name", c.Name}, {"weight", c.Weight}, {"loads", std::move(loads)}});
  }
  AllCovered(p.LoadShells, covered, "load");
  root["load_cases"] = std::move(cases);

  if (!p.Roles.empty()) {
    Json regions = Json::array();
    // Design shells are not written, since the reader gives that role to each shell no region
    // names. If all are design, an empty list is written.
    for (const auto& [role, name] : {std::pair{Role::Void, "void"}, std::pair{Role::Solid, "solid"}}) {
      std::vector<int> shells;
      for (int e = 1; e <= p.ShellCount(); ++e)
        if (p.Roles[size_t(e)] == role) shells.push_back(e);
      if (!shells.empty()) regions.push_back({{"role", name}, {"shells", shells}});
    }
    root["regions"] = std::move(regions);
  }
  // dump throws type_error on text that is not UTF-8, and the case names are the only text here
  // taken from the problem.
  try {
    std::string out;
    Pretty(root, 0, 0, out);
    return out + "\n";
  } catch (const Json::type_error&) {
    throw esoplate::Error("The problem cannot be written as a file: a load case's name is not UTF-8 text");
  }
}

// The text is built before the save begins, so a problem that cannot be written throws without
// touching the file.
void SaveProblemFile(const Problem& problem, const std::string& path) {
  esoplate::SaveTextAtomically(ProblemJson(problem), path);
}

}  // namespace model
