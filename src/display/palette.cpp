#include "display/palette.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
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

void DrawStressContour(View& view, const model::Grid& grid, const PaletteTable& palette,
                       double misesMax) {
  const auto& Nodes = grid.Nodes;
  Canvas c(view.Surface);
  c.SetPen(Qt::black);
  if (!ShowsOutlines(view, grid)) c.NoPen();
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[e];
    if (!s.Alive) continue;
    auto at = [&](int n) { return ToScreen(view, Nodes[n].X, Nodes[n].Z); };
    QPoint corners[4] = {at(s.N1), at(s.N2), at(s.N4), at(s.N3)};
    c.SetBrush(QColor::fromRgb(palette.Entries[ColourIndex(s.Mises, misesMax)]));
    c.Polygon(corners, 4);
  }
}

}  // namespace display
