#include "display/palette.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "analysis/launch.h"
#include "display/canvas.h"
#include "display/view.h"
#include "model/convert.h"
#include "model/grid.h"
#include "optimization/rejection.h"

namespace display {

QImage PaletteBitmap;
std::array<QRgb, 201> Palette = {};

void LoadPalette() {
  int fd = ::open(PaletteFileName, O_RDONLY);
  if (fd < 0) {
    std::string full = analysis::ScriptPath();
    full = full.substr(0, full.rfind('/') + 1) + PaletteFileName;
    throw esoplate::Error("Cannot open file \"" + full + "\". " + std::strerror(errno));
  }
  ::close(fd);
  QImage image;
  if (!image.load(QString::fromLatin1(PaletteFileName)))
    throw esoplate::Error("Bitmap image is not valid");
  PaletteBitmap = image;
  // Pixels beyond a too small image count as black.
  for (int i = 1; i <= 200; ++i) {
    int x = i - 1;
    Palette[i] = (x < image.width() && 2 < image.height()) ? image.pixel(x, 2) & 0xFFFFFFu : 0;
  }
  Palette[0] = Palette[1];
}

void UseRampPalette() {
  for (int i = 1; i <= 200; ++i) {
    // Hue from blue (240) down to red (0) across the columns.
    QColor c = QColor::fromHsv(int(std::lround(240.0 * (200 - i) / 199.0)), 255, 255);
    Palette[i] = c.rgb() & 0xFFFFFFu;
  }
  Palette[0] = Palette[1];
}

int ColourIndex(double mises, double misesMax) {
  if (!(misesMax > 0)) throw esoplate::Error("Invalid floating point operation");
  return std::clamp(int(std::nearbyint(mises / misesMax * 200)), 0, 200);
}

void DrawStressContour() {
  using model::Nodes;
  Canvas c(Surface);
  c.SetPen(Qt::black);
  for (int e = 1; e <= model::ShellCount; ++e) {
    const model::TShell& s = model::Shells[e];
    if (!s.Alive) continue;
    auto at = [&](int n) { return ToScreen(Nodes[n].X, Nodes[n].Z); };
    QPoint corners[4] = {at(s.N1), at(s.N2), at(s.N4), at(s.N3)};
    c.SetBrush(QColor::fromRgb(Palette[ColourIndex(s.Mises, optimization::MisesMax)]));
    c.Polygon(corners, 4);
  }
}

}  // namespace display
