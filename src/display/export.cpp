#include "display/export.h"

#include <QBuffer>
#include <QPainter>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>
#include <cstdio>
#include <cstring>
#include <zlib.h>

#include "base/error.h"
#include "base/files.h"
#include "display/legend.h"

namespace display {

namespace {

// The contour has at most a couple of hundred colours: as an indexed image it
// encodes in half the time and a third of the size. Pictures with more
// colours stay as they are. The colours are collected here rather than by
// Qt's conversion, which cannot say whether it kept every pixel exactly.
QImage Compact(const QImage& source) {
  if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32) return source;
  const int w = source.width(), h = source.height();
  QImage indexed(w, h, QImage::Format_Indexed8);
  if (indexed.isNull()) return source;
  QList<QRgb> table;
  // Open addressing over the colours met so far; 1024 slots for at most 256.
  constexpr unsigned Slots = 1024;
  QRgb keys[Slots];
  int values[Slots];
  for (int& v : values) v = -1;
  QRgb last = 0;
  int lastIndex = -1;
  for (int y = 0; y < h; ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    uchar* out = indexed.scanLine(y);
    for (int x = 0; x < w; ++x) {
      const QRgb c = in[x];
      if (c != last || lastIndex < 0) {
        unsigned slot = ((c & 0xffffffu) * 2654435761u) >> 22;
        while (values[slot] >= 0 && keys[slot] != c) slot = (slot + 1) % Slots;
        if (values[slot] < 0) {
          if (table.size() == 256) return source;
          keys[slot] = c;
          values[slot] = int(table.size());
          table.push_back(c);
        }
        last = c;
        lastIndex = values[slot];
      }
      out[x] = uchar(lastIndex);
    }
  }
  indexed.setColorTable(table);
  return indexed;
}

}  // namespace

namespace {

void PutBig32(QByteArray& out, quint32 v) {
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(b, 4);
}

void Chunk(QByteArray& out, const char* type, const char* data, size_t size) {
  PutBig32(out, quint32(size));
  const qsizetype start = out.size();
  out.append(type, 4);
  out.append(data, qsizetype(size));
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start), uInt(size + 4));
  PutBig32(out, quint32(crc));
}

// An 8-bit indexed (colour table of at most 256 opaque colours) or 32-bit
// image without alpha as PNG. Every row is stored as the difference to the
// row above: a drawing repeats its rows, and zlib's run-length mode turns
// those into almost nothing at a fraction of the time of its default search.
// Empty when the image is of another kind.
QByteArray EncodePng(const QImage& image) {
  const bool indexed = image.format() == QImage::Format_Indexed8;
  if (!indexed && image.format() != QImage::Format_RGB32) return {};
  const int w = image.width(), h = image.height();
  const size_t pixel = indexed ? 1 : 3, rowBytes = 1 + pixel * size_t(w);
  // Filtered rows: a filter byte (2, "up") and the bytes less those above.
  std::vector<unsigned char> raw(rowBytes * size_t(h)), above(pixel * size_t(w), 0), row(pixel * size_t(w));
  for (int y = 0; y < h; ++y) {
    if (indexed) {
      std::memcpy(row.data(), image.constScanLine(y), size_t(w));
    } else {
      const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        row[3 * size_t(x)] = uchar(qRed(in[x]));
        row[3 * size_t(x) + 1] = uchar(qGreen(in[x]));
        row[3 * size_t(x) + 2] = uchar(qBlue(in[x]));
      }
    }
    unsigned char* out = raw.data() + rowBytes * size_t(y);
    out[0] = 2;
    for (size_t i = 0; i < row.size(); ++i) out[1 + i] = uchar(row[i] - above[i]);
    std::swap(row, above);
  }
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) return {};
  std::vector<unsigned char> packed(deflateBound(&z, uLong(raw.size())));
  z.next_in = raw.data();
  z.avail_in = uInt(raw.size());
  z.next_out = packed.data();
  z.avail_out = uInt(packed.size());
  const int done = deflate(&z, Z_FINISH);
  const size_t packedSize = packed.size() - z.avail_out;
  deflateEnd(&z);
  if (done != Z_STREAM_END) return {};

  QByteArray png;
  png.reserve(qsizetype(packedSize + 1024));
  png.append("\x89PNG\r\n\x1a\n", 8);
  char header[13];
  for (int i = 0; i < 4; ++i) {
    header[i] = char(quint32(w) >> (24 - 8 * i));
    header[4 + i] = char(quint32(h) >> (24 - 8 * i));
  }
  header[8] = 8;                 // bits per sample
  header[9] = indexed ? 3 : 2;   // palette or truecolour
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, no interlace
  Chunk(png, "IHDR", header, sizeof header);
  if (indexed) {
    const QList<QRgb> table = image.colorTable();
    std::string plte;
    for (QRgb c : table) {
      if (qAlpha(c) != 255) return {};
      plte += char(qRed(c));
      plte += char(qGreen(c));
      plte += char(qBlue(c));
    }
    if (table.isEmpty() || table.size() > 256) return {};
    Chunk(png, "PLTE", plte.data(), plte.size());
  }
  Chunk(png, "IDAT", reinterpret_cast<const char*>(packed.data()), packedSize);
  Chunk(png, "IEND", nullptr, 0);
  return png;
}

}  // namespace

QByteArray PngBytes(const QImage& source) {
  const QImage image = Compact(source);
  QByteArray bytes = EncodePng(image);
  if (!bytes.isEmpty()) return bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Light compression: these pictures are written every cycle, and zlib's
  // default level costs several times the time for a few per cent of size.
  if (!image.save(&buffer, "PNG", 80)) throw esoplate::Error("Cannot encode a picture");
  return bytes;
}

void SavePngBytesAtomically(const QByteArray& png, const std::string& path) {
  try {
    esoplate::SaveTextAtomically(std::string_view(png.constData(), size_t(png.size())), path);
  } catch (const esoplate::Error& e) {
    throw esoplate::Error(std::string("Cannot write the picture: ") + e.what());
  }
}

void SavePngAtomically(const QImage& source, const std::string& path) {
  QByteArray png;
  try {
    png = PngBytes(source);
  } catch (const esoplate::Error&) {
    throw esoplate::Error("Cannot encode the picture \"" + path + "\"");
  }
  SavePngBytesAtomically(png, path);
}

namespace {

// "<rect .../>\n" of one shell, formatted in place.
char* ShellRect(char* p, char* end, const model::Grid& grid, const model::TShell& s) {
  const auto& Nodes = grid.Nodes;
  auto put = [](char* q, const char* text) {
    while (*text) *q++ = *text++;
    return q;
  };
  double x = Nodes[s.N1].X, z = Nodes[s.N1].Z;
  p = put(p, "<rect x=\"");
  p = std::to_chars(p, end, x).ptr;
  p = put(p, "\" y=\"");
  p = std::to_chars(p, end, z).ptr;
  p = put(p, "\" width=\"");
  p = std::to_chars(p, end, Nodes[s.N2].X - x).ptr;
  p = put(p, "\" height=\"");
  p = std::to_chars(p, end, Nodes[s.N3].Z - z).ptr;
  return put(p, "\"/>\n");
}

constexpr const char* LayoutEnd = "</g>\n</g>\n</svg>\n";

// The document up to the first shell.
std::string LayoutHead(const model::Grid& grid) {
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
  return svg;
}

}  // namespace

std::string LayoutSvg(const model::Grid& grid) {
  std::string svg = LayoutHead(grid);
  // One element per alive shell, every cycle: formatted in place.
  svg.reserve(svg.size() + 56 * size_t(grid.ShellCount) + 32);
  char buf[160];
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[e];
    if (s.Alive) svg.append(buf, ShellRect(buf, buf + sizeof buf, grid, s));
  }
  svg += LayoutEnd;
  return svg;
}

LayoutWriter::LayoutWriter(const model::Grid& grid)
    : head_(LayoutHead(grid)), nodes_(grid.NodeCount), shells_(grid.ShellCount) {
  starts_.reserve(size_t(grid.ShellCount) + 2);
  starts_.push_back(0);
  starts_.push_back(0);  // slot 0 unused
  char buf[160];
  for (int e = 1; e <= grid.ShellCount; ++e) {
    rects_.append(buf, ShellRect(buf, buf + sizeof buf, grid, grid.Shells[e]));
    starts_.push_back(rects_.size());
  }
}

const std::string& LayoutWriter::Text(const model::Grid& grid) {
  if (grid.NodeCount != nodes_ || grid.ShellCount != shells_)
    throw esoplate::Error("The plate is not the layout's plate");
  text_ = head_;
  for (int e = 1; e <= grid.ShellCount; ++e)
    if (grid.Shells[e].Alive) text_.append(rects_, starts_[size_t(e)], starts_[size_t(e) + 1] - starts_[size_t(e)]);
  text_ += LayoutEnd;
  return text_;
}

QImage PlotHistory(const HistoryCurves& curves) {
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
    const char* unit;
    QColor colour;
    const std::vector<double>* values;
    double scale;
    bool mayBeLog;
  };
  // Stresses and lengths are in the model's own units, as the analysis reports them.
  const Series series[] = {
      {"Alive fraction", "% of the shells", QColor(30, 90, 200), &curves.Fractions, 100, false},
      {"Largest von Mises stress", "force / length\u00b2", QColor(200, 40, 40), &curves.MaxStresses, 1, false},
      {"Compliance, the work of the loads", "force \u00d7 length", QColor(20, 140, 60), &curves.Compliances, 1,
       true},
  };
  const size_t count = curves.Cycles.size();
  const int lastCycle = count == 0 ? 1 : std::max(1, curves.Cycles.back());
  const Axis cycles = LinearAxis(0, lastCycle, 11, 1);
  for (int i = 0; i < 3; ++i) {
    const Series& s = series[i];
    auto value = [&](size_t k) { return s.scale * (*s.values)[k]; };
    QRect box(left, top + i * panelHeight + 20, width - left - right, panelHeight - 50);
    double lo = 0, hi = 1;
    if (count > 0) {
      lo = hi = value(0);
      for (size_t k = 0; k < count; ++k) {
        lo = std::min(lo, value(k));
        hi = std::max(hi, value(k));
      }
    }
    // A compliance that grows tenfold or more reads better on a log scale.
    const bool log = s.mayBeLog && lo > 0 && hi > 10 * lo;
    if (!log && lo > 0 && lo < 0.5 * hi) lo = 0;  // show the scale from zero when that is not wasteful
    const Axis axis = log ? LogAxis(lo, hi) : LinearAxis(lo, hi, 6);
    // Large values read as a few digits times a power of a thousand named in the unit.
    int exponent = 0;
    const double largest = std::max(std::abs(axis.Lo), std::abs(axis.Hi));
    if (!log && largest >= 1e5) exponent = 3 * int(std::floor(std::log10(largest) / 3));
    const double factor = std::pow(10.0, exponent);
    QString unit = QString::fromUtf8(s.unit);
    if (exponent != 0) {
      static const char* const digits[] = {"\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
                                           "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
      QString power;
      for (QChar c : QString::number(exponent)) power += QString::fromUtf8(digits[c.digitValue()]);
      unit = "10" + power + " " + unit;
    }
    auto yOf = [&](double v) {
      const double f = log ? (std::log10(v) - std::log10(axis.Lo)) / (std::log10(axis.Hi) - std::log10(axis.Lo))
                           : (v - axis.Lo) / (axis.Hi - axis.Lo);
      return box.bottom() - box.height() * f;
    };
    auto xOf = [&](double c) { return box.left() + box.width() * (c - cycles.Lo) / (cycles.Hi - cycles.Lo); };
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    p.drawText(QRect(box.left(), box.top() - 20, box.width(), 18), Qt::AlignLeft,
               QString::fromUtf8(s.title) + " [" + unit + "]" + (log ? ", log scale" : ""));
    for (double v : axis.Ticks) {
      const int y = int(std::lround(yOf(v)));
      p.setPen(QColor(220, 220, 220));
      if (y > box.top() && y < box.bottom()) p.drawLine(box.left() + 1, y, box.right() - 1, y);
      p.setPen(Qt::black);
      p.drawText(QRect(0, y - 9, left - 8, 18), Qt::AlignRight | Qt::AlignVCenter,
                 QString::fromStdString(log ? TickLabel(v, v) : TickLabel(v / factor, axis.Step / factor)));
    }
    for (double c : cycles.Ticks) {
      const int x = int(std::lround(xOf(c)));
      p.drawLine(x, box.bottom(), x, box.bottom() + 4);
      p.drawText(QRect(x - 30, box.bottom() + 4, 60, 16), Qt::AlignCenter, QString::fromStdString(TickLabel(c, 1)));
    }
    QPolygonF line;
    for (size_t k = 0; k < count; ++k) line << QPointF(xOf(curves.Cycles[k]), yOf(value(k)));
    p.setPen(QPen(s.colour, 2));
    p.drawPolyline(line);
  }
  p.setPen(Qt::black);
  p.drawText(QRect(0, image.height() - 26, width, 20), Qt::AlignCenter, "Cycle");
  return image;
}

}  // namespace display
