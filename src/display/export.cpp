#include "display/export.h"

#include <QBuffer>
#include <QPainter>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/error.h"
#include "base/files.h"

namespace display {

namespace {

// The contour has at most a couple of hundred colours: as an indexed image it
// encodes in half the time and a third of the size. Pictures with more
// colours stay as they are.
QImage Compact(const QImage& image) {
  QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (indexed.pixel(x, y) != image.pixel(x, y)) return image;
  return indexed;
}

}  // namespace

void SavePngAtomically(const QImage& source, const std::string& path) {
  const QImage image = Compact(source);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Light compression: these pictures are written every cycle, and zlib's
  // default level costs several times the time for a few per cent of size.
  if (!image.save(&buffer, "PNG", 80)) throw esoplate::Error("Cannot encode the picture \"" + path + "\"");
  try {
    esoplate::SaveTextAtomically(std::string_view(bytes.constData(), size_t(bytes.size())), path);
  } catch (const esoplate::Error& e) {
    throw esoplate::Error(std::string("Cannot write the picture: ") + e.what());
  }
}

std::string LayoutSvg(const model::Grid& grid) {
  const auto& Nodes = grid.Nodes;
  double xmax = 0, zmax = 0;
  for (int k = 1; k <= grid.NodeCount; ++k) {
    xmax = std::max(xmax, Nodes[k].X);
    zmax = std::max(zmax, Nodes[k].Z);
  }
  auto num = [](double v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);  // a period whatever the locale
    return std::string(buf, end);
  };
  const double margin = 100;
  std::string svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + num(-margin) + " " + num(-margin) +
         " " + num(xmax + 2 * margin) + " " + num(zmax + 2 * margin) + "\" width=\"" +
         num((xmax + 2 * margin) / 10) + "mm\" height=\"" + num((zmax + 2 * margin) / 10) + "mm\">\n";
  svg += "<title>Plate layout: " + std::to_string(grid.Nx) + " x " + std::to_string(grid.Ny) +
         " shells of 100 x 100</title>\n";
  // Model Z grows upward; SVG y grows downward.
  svg += "<g transform=\"translate(0 " + num(zmax) + ") scale(1 -1)\">\n";
  svg += "<rect id=\"plate\" x=\"0\" y=\"0\" width=\"" + num(xmax) + "\" height=\"" + num(zmax) +
         "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"4\"/>\n";
  svg += "<g id=\"alive\" fill=\"#303030\" stroke=\"none\">\n";
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[e];
    if (!s.Alive) continue;
    double x = Nodes[s.N1].X, z = Nodes[s.N1].Z;
    svg += "<rect x=\"" + num(x) + "\" y=\"" + num(z) + "\" width=\"" + num(Nodes[s.N2].X - x) +
           "\" height=\"" + num(Nodes[s.N3].Z - z) + "\"/>\n";
  }
  svg += "</g>\n</g>\n</svg>\n";
  return svg;
}

QImage PlotHistory(const std::vector<HistoryRow>& rows) {
  const int width = 900, panelHeight = 220, top = 40;
  const int left = 90, right = 30;
  QImage image(width, top + 3 * panelHeight + 30, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  QFont font = p.font();
  font.setPixelSize(13);
  p.setFont(font);
  p.drawText(QRect(0, 8, width, 24), Qt::AlignCenter, "Optimization history");

  struct Series {
    const char* title;
    QColor colour;
    double (*value)(const HistoryRow&);
  };
  const Series series[] = {
      {"Alive fraction", QColor(30, 90, 200), [](const HistoryRow& r) { return r.Fraction; }},
      {"Largest stress", QColor(200, 40, 40), [](const HistoryRow& r) { return r.MaxStress; }},
      {"Compliance", QColor(20, 140, 60), [](const HistoryRow& r) { return r.Compliance; }},
  };
  const int lastCycle = rows.empty() ? 1 : std::max(1, rows.back().Cycle);
  for (int i = 0; i < 3; ++i) {
    const Series& s = series[i];
    QRect box(left, top + i * panelHeight + 20, width - left - right, panelHeight - 50);
    double lo = 0, hi = 1;
    if (!rows.empty()) {
      lo = hi = s.value(rows.front());
      for (const auto& r : rows) {
        lo = std::min(lo, s.value(r));
        hi = std::max(hi, s.value(r));
      }
    }
    if (lo > 0 && lo < 0.5 * hi) lo = 0;  // show the scale from zero when that is not wasteful
    if (hi - lo < 1e-12 * std::max(1.0, std::abs(hi))) hi = lo + std::max(1.0, std::abs(lo)) * 0.01;
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    p.drawText(QRect(box.left(), box.top() - 20, box.width(), 18), Qt::AlignLeft, s.title);
    for (int t = 0; t <= 4; ++t) {
      double v = lo + (hi - lo) * t / 4;
      int y = box.bottom() - int(std::lround(box.height() * t / 4.0));
      p.setPen(QColor(220, 220, 220));
      p.drawLine(box.left() + 1, y, box.right() - 1, y);
      p.setPen(Qt::black);
      p.drawText(QRect(0, y - 9, left - 8, 18), Qt::AlignRight | Qt::AlignVCenter,
                 QString::number(v, 'g', 4));
    }
    for (int t = 0; t <= 5; ++t) {
      int c = int(std::lround(lastCycle * t / 5.0));
      int x = box.left() + int(std::lround(box.width() * double(c) / lastCycle));
      p.drawText(QRect(x - 30, box.bottom() + 2, 60, 16), Qt::AlignCenter, QString::number(c));
    }
    QPolygonF line;
    for (const auto& r : rows)
      line << QPointF(box.left() + box.width() * double(r.Cycle) / lastCycle,
                      box.bottom() - box.height() * (s.value(r) - lo) / (hi - lo));
    p.setPen(QPen(s.colour, 2));
    p.drawPolyline(line);
  }
  p.setPen(Qt::black);
  p.drawText(QRect(0, image.height() - 26, width, 20), Qt::AlignCenter, "Cycle");
  return image;
}

}  // namespace display
