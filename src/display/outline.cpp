#include "display/outline.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "base/error.h"

namespace display {

namespace {

// The regular grid the shells sit on: node (r, c) of row r and column c, both
// from 0, at (X0 + c hx, Z0 + r hz); cells outside the plate count as soft.
struct Lattice {
  int Nx = 0, Ny = 0;
  double X0 = 0, Z0 = 0, Hx = 1, Hz = 1;
  std::span<const char> Alive;

  Lattice(const model::Grid& grid, std::span<const char> alive) : Nx(grid.Nx), Ny(grid.Ny), Alive(alive) {
    if (alive.size() != size_t(grid.ShellCount) + 1)
      throw esoplate::Error("The design has " + std::to_string(alive.size()) + " entries; the plate needs " +
                            std::to_string(grid.ShellCount + 1));
    X0 = grid.Nodes[1].X;
    Z0 = grid.Nodes[1].Z;
    Hx = grid.Nodes[2].X - X0;
    Hz = grid.Nodes[size_t(Nx) + 2].Z - Z0;
  }
  bool Cell(int r, int c) const {
    return r >= 0 && r < Ny && c >= 0 && c < Nx && Alive[size_t(r) * Nx + c + 1] != 0;
  }
  OutlinePoint At(double r, double c) const { return {X0 + c * Hx, Z0 + r * Hz}; }
  double Width() const { return Nx * Hx; }
  double Height() const { return Ny * Hz; }
};

double Cross(OutlinePoint a, OutlinePoint b) { return a.X * b.Z - a.Z * b.X; }

// Union-find over 0 .. n-1.
class Groups {
public:
  explicit Groups(size_t n) : parent_(n) {
    for (size_t i = 0; i < n; ++i) parent_[i] = i;
  }
  size_t Find(size_t i) {
    while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
    return i;
  }
  void Join(size_t a, size_t b) { parent_[Find(a)] = Find(b); }

private:
  std::vector<size_t> parent_;
};

bool Near(OutlinePoint a, OutlinePoint b, double eps) {
  return std::abs(a.X - b.X) <= eps && std::abs(a.Z - b.Z) <= eps;
}

// Drops repeated points, spikes (a point whose neighbours coincide) and, if
// asked, points in the middle of a straight run; loops that collapse go.
void Clean(std::vector<OutlineLoop>& loops, double eps, bool dropStraight) {
  for (auto& loop : loops) {
    bool changed = true;
    while (changed && loop.size() >= 3) {
      changed = false;
      OutlineLoop kept;
      kept.reserve(loop.size());
      const size_t n = loop.size();
      for (size_t i = 0; i < n; ++i) {
        const OutlinePoint prev = kept.empty() ? loop[(i + n - 1) % n] : kept.back();
        const OutlinePoint p = loop[i], next = loop[(i + 1) % n];
        const bool repeated = Near(p, prev, eps);
        const bool spike = Near(prev, next, eps);
        const bool straight = dropStraight && std::abs(Cross({p.X - prev.X, p.Z - prev.Z}, {next.X - p.X, next.Z - p.Z})) <=
                                  eps * eps &&
                              (p.X - prev.X) * (next.X - p.X) + (p.Z - prev.Z) * (next.Z - p.Z) > 0;
        if (repeated || spike || straight) changed = true;
        else kept.push_back(p);
      }
      loop.swap(kept);
    }
  }
  std::erase_if(loops, [eps](const OutlineLoop& l) { return l.size() < 3 || std::abs(LoopArea(l)) <= eps * eps; });
}

// A number for CAD files: a tenth of a thousandth of a model unit is below
// any drawing's interest, and rounding there spares 0.30000000000000004.
std::string Num(double v) {
  v = std::round(v * 1e4) / 1e4;
  if (v == 0) v = 0;  // no "-0"
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

// The parts of the design (alive shells joined through sides) that the
// contour of `inside` (on the lattice of SmoothOutline, W x H values with
// the empty ring) puts into one region with another part. Inside corners
// of a square are joined along its sides, and across a saddle the contour
// joins; an alive shell belongs to the regions of its inside corners.
template <class Inside, class Value>
int JoinedParts(const Lattice& g, int W, int H, const Inside& inside, const Value& v, double level) {
  Groups regions(size_t(W) * H);
  auto id = [W](int R, int C) { return size_t(R) * W + C; };
  for (int R = 0; R + 1 < H; ++R)
    for (int C = 0; C + 1 < W; ++C) {
      const bool a = inside(R, C), b = inside(R, C + 1), c = inside(R + 1, C + 1), d = inside(R + 1, C);
      if (a && b) regions.Join(id(R, C), id(R, C + 1));
      if (b && c) regions.Join(id(R, C + 1), id(R + 1, C + 1));
      if (c && d) regions.Join(id(R + 1, C + 1), id(R + 1, C));
      if (d && a) regions.Join(id(R + 1, C), id(R, C));
      const bool saddle = (a && c && !b && !d) || (b && d && !a && !c);
      if (saddle && (v(R, C) + v(R, C + 1) + v(R + 1, C + 1) + v(R + 1, C)) / 4 >= level) {
        regions.Join(id(R, C), id(R + 1, C + 1));
        regions.Join(id(R, C + 1), id(R + 1, C));
      }
    }
  // A region whose nodes sit exactly at the level, with no square of three
  // inside corners, collapses to lines and points: the outline drops it.
  std::vector<char> solid(size_t(W) * H, 0);
  for (int R = 0; R < H; ++R)
    for (int C = 0; C < W; ++C)
      if (inside(R, C) && v(R, C) > level) solid[regions.Find(id(R, C))] = 1;
  for (int R = 0; R + 1 < H; ++R)
    for (int C = 0; C + 1 < W; ++C)
      if (inside(R, C) + inside(R, C + 1) + inside(R + 1, C + 1) + inside(R + 1, C) >= 3)
        for (const size_t corner : {id(R, C), id(R, C + 1), id(R + 1, C + 1), id(R + 1, C)})
          solid[regions.Find(corner)] = 1;
  // Parts: alive shells joined through their sides.
  const size_t shells = size_t(g.Nx) * g.Ny;
  Groups parts(shells);
  for (int r = 0; r < g.Ny; ++r)
    for (int c = 0; c < g.Nx; ++c) {
      if (!g.Cell(r, c)) continue;
      if (g.Cell(r, c + 1)) parts.Join(size_t(r) * g.Nx + c, size_t(r) * g.Nx + c + 1);
      if (g.Cell(r + 1, c)) parts.Join(size_t(r) * g.Nx + c, size_t(r + 1) * g.Nx + c);
    }
  // Each region takes the first part that reaches it; a second part there
  // is joined to it.
  std::vector<size_t> partOf(size_t(W) * H, shells);
  Groups joined(shells);
  for (int r = 0; r < g.Ny; ++r)
    for (int c = 0; c < g.Nx; ++c) {
      if (!g.Cell(r, c)) continue;
      const size_t part = parts.Find(size_t(r) * g.Nx + c);
      // Node (r, c) is value (r + 1, c + 1).
      const int corners[4][2] = {{r + 1, c + 1}, {r + 1, c + 2}, {r + 2, c + 1}, {r + 2, c + 2}};
      for (const auto& [R, C] : corners) {
        if (!inside(R, C) || !solid[regions.Find(id(R, C))]) continue;
        size_t& first = partOf[regions.Find(id(R, C))];
        if (first == shells) first = part;
        else joined.Join(first, part);
      }
    }
  std::vector<int> size(shells, 0);
  for (size_t s = 0; s < shells; ++s)
    if (g.Alive[s + 1] && parts.Find(s) == s) ++size[joined.Find(s)];
  int count = 0;
  for (int n : size) count += n > 1 ? n : 0;
  return count;
}

}  // namespace

double LoopArea(const OutlineLoop& loop) {
  double twice = 0;
  for (size_t i = 0, n = loop.size(); i < n; ++i) twice += Cross(loop[i], loop[(i + 1) % n]);
  return twice / 2;
}

double EnclosedArea(const Outline& outline) {
  double a = 0;
  for (const auto& loop : outline.Loops) a += LoopArea(loop);
  return a;
}

Outline SteppedOutline(const model::Grid& grid, std::span<const char> alive) {
  const Lattice g(grid, alive);
  // Boundary sides of the alive shells as directed edges from the grid points,
  // the alive shell on their left: bit d of out[v] is an edge leaving v in
  // direction d (0 +X, 1 +Z, 2 -X, 3 -Z).
  const int W = g.Nx + 1;
  std::vector<std::uint8_t> out(size_t(W) * (g.Ny + 1), 0);
  auto vertex = [W](int r, int c) { return size_t(r) * W + c; };
  for (int r = 0; r < g.Ny; ++r)
    for (int c = 0; c < g.Nx; ++c) {
      if (!g.Cell(r, c)) continue;
      if (!g.Cell(r - 1, c)) out[vertex(r, c)] |= 1;
      if (!g.Cell(r, c + 1)) out[vertex(r, c + 1)] |= 2;
      if (!g.Cell(r + 1, c)) out[vertex(r + 1, c + 1)] |= 4;
      if (!g.Cell(r, c - 1)) out[vertex(r + 1, c)] |= 8;
    }
  static constexpr int dr[4] = {0, 1, 0, -1}, dc[4] = {1, 0, -1, 0};
  Outline result;
  for (int r0 = 0; r0 <= g.Ny; ++r0)
    for (int c0 = 0; c0 <= g.Nx; ++c0)
      while (out[vertex(r0, c0)]) {
        int r = r0, c = c0;
        int d = std::countr_zero(unsigned(out[vertex(r, c)]));
        OutlineLoop loop;
        for (;;) {
          out[vertex(r, c)] &= std::uint8_t(~(1u << d));
          loop.push_back(g.At(r, c));
          r += dr[d];
          c += dc[d];
          const std::uint8_t options = out[vertex(r, c)];
          if (!options) break;  // back at the start
          // Where two shells meet only at this corner both of their sides
          // leave it; turning left first keeps to the shell we came along.
          const int order[3] = {(d + 1) % 4, d, (d + 3) % 4};
          for (int next : order)
            if (options & (1u << next)) {
              d = next;
              break;
            }
        }
        result.Loops.push_back(std::move(loop));
      }
  Clean(result.Loops, 1e-9 * std::max(std::abs(g.Hx), std::abs(g.Hz)), true);
  return result;
}

Outline SmoothOutline(const model::Grid& grid, std::span<const char> alive) {
  const Lattice g(grid, alive);
  const double level = 0.5;
  // Nodal alive fraction (the alive share of the shells around a node) on the
  // plate's nodes, and a ring of empty nodes around them so that every
  // contour closes: value index (R, C) is node (R - 1, C - 1).
  const int W = g.Nx + 3, H = g.Ny + 3;
  std::vector<float> value(size_t(W) * H, 0.0f);
  for (int R = 1; R < H - 1; ++R)
    for (int C = 1; C < W - 1; ++C) {
      const int r = R - 1, c = C - 1;
      int shells = 0, alive = 0;
      for (int rr = r - 1; rr <= r; ++rr)
        for (int cc = c - 1; cc <= c; ++cc)
          if (rr >= 0 && rr < g.Ny && cc >= 0 && cc < g.Nx) {
            ++shells;
            alive += g.Cell(rr, cc);
          }
      value[size_t(R) * W + C] = float(alive) / float(shells);
    }
  auto v = [&](int R, int C) { return double(value[size_t(R) * W + C]); };
  auto inside = [&](int R, int C) { return v(R, C) >= level; };
  auto ring = [&](int R, int C) { return R == 0 || C == 0 || R == H - 1 || C == W - 1; };

  // Crossings sit on grid edges: id 2 (R W + C) for the edge from node (R, C)
  // to (R, C+1), that + 1 for the edge to (R+1, C). Each crossing starts one
  // segment and ends one, so following `next` walks the loops. A crossing
  // towards the ring sits on the plate's node: the outline ends at the plate.
  std::vector<int> next(2 * size_t(W) * H, -1);
  std::vector<OutlinePoint> where(next.size());
  auto crossing = [&](int R, int C, bool vertical) {
    const int id = 2 * (R * W + C) + (vertical ? 1 : 0);
    const int R2 = vertical ? R + 1 : R, C2 = vertical ? C : C + 1;
    const double a = v(R, C), b = v(R2, C2);
    const double t = ring(R, C) ? 1 : ring(R2, C2) ? 0 : (a - level) / (a - b);
    const OutlinePoint p = g.At(R - 1, C - 1), q = g.At(R2 - 1, C2 - 1);
    where[size_t(id)] = {p.X + t * (q.X - p.X), p.Z + t * (q.Z - p.Z)};
    return id;
  };
  for (int R = 0; R + 1 < H; ++R)
    for (int C = 0; C + 1 < W; ++C) {
      // Corners counter-clockwise: (R,C), (R,C+1), (R+1,C+1), (R+1,C).
      const bool in[4] = {inside(R, C), inside(R, C + 1), inside(R + 1, C + 1), inside(R + 1, C)};
      if (in[0] == in[1] && in[1] == in[2] && in[2] == in[3]) continue;
      // The square's sides in the same order; a side going from inside to
      // outside starts a segment (inside on its left), the reverse ends one.
      int ids[4];
      bool starts[4];
      int count = 0;
      const int sideR[4] = {R, R, R + 1, R}, sideC[4] = {C, C + 1, C, C};
      const bool sideVertical[4] = {false, true, false, true};
      for (int k = 0; k < 4; ++k) {
        if (in[k] == in[(k + 1) % 4]) continue;
        ids[count] = crossing(sideR[k], sideC[k], sideVertical[k]);
        starts[count] = in[k];
        ++count;
      }
      if (count == 2) {
        if (starts[0]) next[size_t(ids[0])] = ids[1];
        else next[size_t(ids[1])] = ids[0];
        continue;
      }
      // A saddle: the square's mean decides whether the two inside corners
      // are joined (a segment cuts off each outside corner) or apart.
      const double mean = (v(R, C) + v(R, C + 1) + v(R + 1, C + 1) + v(R + 1, C)) / 4;
      const bool joined = mean >= level;
      for (int k = 0; k < 4; ++k)
        if (starts[k]) next[size_t(ids[k])] = ids[joined ? (k + 1) % 4 : (k + 3) % 4];
    }

  Outline result;
  result.JoinedParts = JoinedParts(g, W, H, inside, v, level);
  std::vector<char> seen(next.size(), 0);
  for (size_t id = 0; id < next.size(); ++id) {
    if (next[id] < 0 || seen[id]) continue;
    OutlineLoop loop;
    for (size_t k = id; !seen[k]; k = size_t(next[k])) {
      seen[k] = 1;
      loop.push_back(where[k]);
    }
    result.Loops.push_back(std::move(loop));
  }
  const double h = std::max(std::abs(g.Hx), std::abs(g.Hz));
  // Straight runs keep their points: the smoothing needs them evenly spaced.
  Clean(result.Loops, 1e-9 * h, false);

  // Points on the plate's edges may only slide along them.
  const double xmin = g.X0, xmax = g.X0 + g.Width(), zmin = g.Z0, zmax = g.Z0 + g.Height();
  const double eps = 1e-9 * h;
  auto onX = [&](OutlinePoint p) { return std::abs(p.X - xmin) <= eps || std::abs(p.X - xmax) <= eps; };
  auto onZ = [&](OutlinePoint p) { return std::abs(p.Z - zmin) <= eps || std::abs(p.Z - zmax) <= eps; };

  // Taubin's pair of steps: the second, slightly larger and negative, undoes
  // the shrinking of the first, so the shape rounds without thinning.
  for (auto& loop : result.Loops) {
    const size_t n = loop.size();
    std::vector<char> pinX(n), pinZ(n);
    for (size_t i = 0; i < n; ++i) {
      pinX[i] = onX(loop[i]);
      pinZ[i] = onZ(loop[i]);
    }
    OutlineLoop moved(n);
    for (int iteration = 0; iteration < 8; ++iteration)
      for (double f : {0.5, -0.53}) {
        for (size_t i = 0; i < n; ++i) {
          const OutlinePoint a = loop[(i + n - 1) % n], p = loop[i], b = loop[(i + 1) % n];
          moved[i] = p;
          if (!pinX[i]) moved[i].X += f * ((a.X + b.X) / 2 - p.X);
          if (!pinZ[i]) moved[i].Z += f * ((a.Z + b.Z) / 2 - p.Z);
        }
        loop.swap(moved);
      }
  }

  // Back to the alive area: move every point along its outward normal by
  // the missing area over the length of the outline.
  const double target = double(std::count_if(alive.begin() + 1, alive.end(), [](char a) { return a != 0; })) *
                        std::abs(g.Hx * g.Hz);
  double offset = 0;
  for (int iteration = 0; iteration < 6; ++iteration) {
    double perimeter = 0;
    for (const auto& loop : result.Loops)
      for (size_t i = 0, n = loop.size(); i < n; ++i)
        perimeter += std::hypot(loop[(i + 1) % n].X - loop[i].X, loop[(i + 1) % n].Z - loop[i].Z);
    const double area = EnclosedArea(result);
    if (perimeter <= 0 || std::abs(area - target) <= 1e-4 * target) break;
    double delta = (target - area) / perimeter;
    const double limit = 0.5 * h;
    delta = std::clamp(offset + delta, -limit, limit) - offset;
    offset += delta;
    if (delta == 0) break;
    for (auto& loop : result.Loops) {
      const size_t n = loop.size();
      OutlineLoop moved(loop);
      for (size_t i = 0; i < n; ++i) {
        const OutlinePoint a = loop[(i + n - 1) % n], p = loop[i], b = loop[(i + 1) % n];
        // Outward is to the right of the direction of travel.
        double nx = (p.Z - a.Z) + (b.Z - p.Z), nz = -(p.X - a.X) - (b.X - p.X);
        const double len = std::hypot(nx, nz);
        if (len == 0) continue;
        nx /= len;
        nz /= len;
        if (onX(p)) nx = 0;
        if (onZ(p)) nz = 0;
        moved[i].X = std::clamp(p.X + delta * nx, xmin, xmax);
        moved[i].Z = std::clamp(p.Z + delta * nz, zmin, zmax);
      }
      loop.swap(moved);
    }
  }
  return result;
}

std::string OutlineDxf(const Outline& outline) {
  double xmin = 0, zmin = 0, xmax = 0, zmax = 0;
  bool first = true;
  for (const auto& loop : outline.Loops)
    for (const auto& p : loop) {
      if (first) {
        xmin = xmax = p.X;
        zmin = zmax = p.Z;
        first = false;
      }
      xmin = std::min(xmin, p.X);
      xmax = std::max(xmax, p.X);
      zmin = std::min(zmin, p.Z);
      zmax = std::max(zmax, p.Z);
    }
  std::string s;
  auto pair = [&s](int code, const std::string& value) {
    s += std::to_string(code);
    s += '\n';
    s += value;
    s += '\n';
  };
  // R12: the header names the version and the drawing's extent, the tables
  // the line type and the two layers the entities use.
  pair(0, "SECTION");
  pair(2, "HEADER");
  pair(9, "$ACADVER");
  pair(1, "AC1009");
  pair(9, "$EXTMIN");
  pair(10, Num(xmin));
  pair(20, Num(zmin));
  pair(30, "0");
  pair(9, "$EXTMAX");
  pair(10, Num(xmax));
  pair(20, Num(zmax));
  pair(30, "0");
  pair(0, "ENDSEC");
  pair(0, "SECTION");
  pair(2, "TABLES");
  pair(0, "TABLE");
  pair(2, "LTYPE");
  pair(70, "1");
  pair(0, "LTYPE");
  pair(2, "CONTINUOUS");
  pair(70, "0");
  pair(3, "Solid line");
  pair(72, "65");
  pair(73, "0");
  pair(40, "0.0");
  pair(0, "ENDTAB");
  pair(0, "TABLE");
  pair(2, "LAYER");
  pair(70, "2");
  for (const char* layer : {"OUTLINE", "HOLES"}) {
    pair(0, "LAYER");
    pair(2, layer);
    pair(70, "0");
    pair(62, std::string(layer) == "OUTLINE" ? "7" : "1");
    pair(6, "CONTINUOUS");
  }
  pair(0, "ENDTAB");
  pair(0, "ENDSEC");
  pair(0, "SECTION");
  pair(2, "ENTITIES");
  for (const auto& loop : outline.Loops) {
    const std::string layer = LoopArea(loop) > 0 ? "OUTLINE" : "HOLES";
    pair(0, "POLYLINE");
    pair(8, layer);
    pair(66, "1");
    pair(10, "0");
    pair(20, "0");
    pair(30, "0");
    pair(70, "1");  // closed
    for (const auto& p : loop) {
      pair(0, "VERTEX");
      pair(8, layer);
      pair(10, Num(p.X));
      pair(20, Num(p.Z));
      pair(30, "0");
    }
    pair(0, "SEQEND");
    pair(8, layer);
  }
  pair(0, "ENDSEC");
  pair(0, "EOF");
  return s;
}

std::string OutlineSvg(const Outline& outline, double width, double height, const std::string& title) {
  const double margin = 100;
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + Num(-margin) + " " + Num(-margin) + " " +
         Num(width + 2 * margin) + " " + Num(height + 2 * margin) + "\" width=\"" +
         Num((width + 2 * margin) / 10) + "mm\" height=\"" + Num((height + 2 * margin) / 10) + "mm\">\n";
  svg += "<title>" + title + "</title>\n";
  // Model Z grows upward; SVG y grows downward.
  svg += "<g transform=\"translate(0 " + Num(height) + ") scale(1 -1)\">\n";
  svg += "<rect id=\"plate\" x=\"0\" y=\"0\" width=\"" + Num(width) + "\" height=\"" + Num(height) +
         "\" fill=\"none\" stroke=\"#a0a0a0\" stroke-width=\"4\"/>\n";
  svg += "<path id=\"outline\" fill=\"#303030\" fill-rule=\"evenodd\" stroke=\"#000000\" stroke-width=\"4\" d=\"";
  for (const auto& loop : outline.Loops) {
    for (size_t i = 0; i < loop.size(); ++i) {
      svg += i == 0 ? "M" : " L";
      svg += Num(loop[i].X) + " " + Num(loop[i].Z);
    }
    svg += " Z\n";
  }
  svg += "\"/>\n</g>\n</svg>\n";
  return svg;
}

}  // namespace display
