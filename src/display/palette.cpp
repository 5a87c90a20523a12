#include "display/palette.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/error.h"
#include "base/files.h"
#include "display/canvas.h"

namespace display {

void LoadPalette(PaletteTable& palette, const std::string& folder) {
  const std::string path = esoplate::JoinPath(folder, PaletteFileName);
  // The image is read from the descriptor checked, not opened again by name.
  long long size = 0;
  const int fd = esoplate::OpenRegularFile(path, "The palette", size);
  if (size > MaxPaletteBytes) {
    ::close(fd);
    throw esoplate::Error("The palette \"" + path + "\" is larger than " +
                          std::to_string(MaxPaletteBytes >> 20) + " MB; it only needs 200 x 3 pixels");
  }
  QByteArray bytes;
  char buf[65536];
  int err = 0;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    bytes.append(buf, n);
    if (bytes.size() > MaxPaletteBytes) break;  // grew while being read
  }
  ::close(fd);
  if (err) throw esoplate::Error("Cannot read file \"" + path + "\". " + std::strerror(err));
  QImage image;
  if (bytes.size() > MaxPaletteBytes || !image.loadFromData(bytes)) throw esoplate::Error("Bitmap image is not valid");
  palette.Bitmap = image;
  // Pixels beyond a too small image count as black.
  for (int i = 1; i <= 200; ++i) {
    int x = i - 1;
    palette.Entries[i] = (x < image.width() && 2 < image.height()) ? image.pixel(x, 2) & 0xFFFFFFu : 0;
  }
  palette.Entries[0] = palette.Entries[1];
}

void UseRampPalette(PaletteTable& palette) {
  for (int i = 1; i <= 200; ++i) {
    // Hue from blue (240) down to red (0) across the columns.
    QColor c = QColor::fromHsv(int(std::lround(240.0 * (200 - i) / 199.0)), 255, 255);
    palette.Entries[i] = c.rgb() & 0xFFFFFFu;
  }
  palette.Entries[0] = palette.Entries[1];
}

int ColourIndex(double mises, double misesMax) {
  if (!(misesMax > 0)) throw esoplate::Error("Invalid floating point operation");
  return std::clamp(int(std::nearbyint(mises / misesMax * 200)), 0, 200);
}

namespace {

// A shell whose corners land on the corners of a screen rectangle
// [X1, X2] x [Y1, Y2], as every shell of an unrotated plate does.
struct ScreenRect {
  int X1, Y1, X2, Y2;
};

bool AsRectangle(const QPoint (&c)[4], ScreenRect& r) {
  // Corners N1, N2, N4, N3 go round the shell.
  const bool rows = c[0].y() == c[1].y() && c[2].y() == c[3].y() && c[1].x() == c[2].x() && c[3].x() == c[0].x();
  const bool columns = c[0].x() == c[1].x() && c[2].x() == c[3].x() && c[1].y() == c[2].y() && c[3].y() == c[0].y();
  if (!rows && !columns) return false;
  r.X1 = std::min(c[0].x(), c[2].x());
  r.X2 = std::max(c[0].x(), c[2].x());
  r.Y1 = std::min(c[0].y(), c[2].y());
  r.Y2 = std::max(c[0].y(), c[2].y());
  return true;
}

// Pixels x1 .. x2-1 of rows y1 .. y2-1 set to `colour`, clipped to the
// image, whose pixels start at `bits`.
void FillPixels(QImage& image, uchar* bits, int x1, int y1, int x2, int y2, QRgb colour) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, image.width());
  y2 = std::min(y2, image.height());
  const qsizetype stride = image.bytesPerLine();
  for (int y = y1; y < y2; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(bits + stride * y);
    std::fill(row + x1, row + std::max(x1, x2), colour);
  }
}

}  // namespace

void DrawStressContour(View& view, const model::Grid& grid, const PaletteTable& palette,
                       double misesMax) {
  const bool outlines = ShowsOutlines(view, grid);
  // Every node's pixel once, not once for each shell it is a corner of.
  std::vector<QPoint> at(size_t(grid.NodeCount) + 1);
  for (int k = 1; k <= grid.NodeCount; ++k) at[size_t(k)] = ToScreen(view, grid.Nodes[k].X, grid.Nodes[k].Z);
  auto corners = [&](const model::TShell& s, QPoint (&c)[4]) {
    c[0] = at[size_t(s.N1)];
    c[1] = at[size_t(s.N2)];
    c[2] = at[size_t(s.N4)];
    c[3] = at[size_t(s.N3)];
  };
  // Redrawn every cycle: when every shell is a screen rectangle its pixels
  // are set directly, as the painter would set them (the fill takes the
  // pixels x1 .. x2-1, y1 .. y2-1; the one-pixel outline the border of
  // x1 .. x2, y1 .. y2), without a painter call per shell.
  bool direct = view.Surface.format() == QImage::Format_RGB32;
  for (int e = 1; direct && e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[e];
    if (!s.Alive) continue;
    QPoint c[4];
    ScreenRect r;
    corners(s, c);
    direct = AsRectangle(c, r);
  }
  if (direct) {
    QImage& image = view.Surface;
    uchar* bits = image.bits();
    const QRgb black = qRgb(0, 0, 0);
    for (int e = 1; e <= grid.ShellCount; ++e) {
      const model::TShell& s = grid.Shells[e];
      if (!s.Alive) continue;
      QPoint c[4];
      ScreenRect r;
      corners(s, c);
      AsRectangle(c, r);
      const QRgb colour = 0xff000000u | palette.Entries[size_t(ColourIndex(s.Mises, misesMax))];
      if (!outlines) {
        FillPixels(image, bits, r.X1, r.Y1, r.X2, r.Y2, colour);
        continue;
      }
      FillPixels(image, bits, r.X1 + 1, r.Y1 + 1, r.X2, r.Y2, colour);
      FillPixels(image, bits, r.X1, r.Y1, r.X2 + 1, r.Y1 + 1, black);
      FillPixels(image, bits, r.X1, r.Y2, r.X2 + 1, r.Y2 + 1, black);
      FillPixels(image, bits, r.X1, r.Y1, r.X1 + 1, r.Y2 + 1, black);
      FillPixels(image, bits, r.X2, r.Y1, r.X2 + 1, r.Y2 + 1, black);
    }
    return;
  }
  Canvas c(view.Surface);
  c.SetPen(Qt::black);
  if (!outlines) c.NoPen();
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[e];
    if (!s.Alive) continue;
    QPoint points[4];
    corners(s, points);
    c.SetBrush(QColor::fromRgb(palette.Entries[ColourIndex(s.Mises, misesMax)]));
    c.Polygon(points, 4);
  }
}

}  // namespace display
