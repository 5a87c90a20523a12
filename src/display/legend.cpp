/*
 * Picks round tick values for axes and scales, turns them into labels, and draws the stress legend
 * beside a picture. Linear steps are 1, 2 or 5 times a power of ten, tried from small to large
 * until few enough ticks remain. Ticks are whole multiples built by Decimal, not running sums, so
 * rounding errors do not pile up. AnnotatedPicture marks its bar with ScaleValues and passes the
 * spacing to TickLabel, which derives the decimals from it.
 */
#include "display/legend.h"

#include <QPainter>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace display {

namespace {

// 10^k, exact for the powers a double holds exactly.
double Pow10(int k) {
  // The product stays exact up to 10^22; a negative power is rounded once, by the final division.
  double p = 1;
  for (int i = 0; i < std::abs(k); ++i) p *= 10;
  return k < 0 ? 1 / p : p;
}

// m x 10^k as the double nearest the decimal (dividing by an exact power of
// ten rounds once; multiplying by an inexact 0.1 would not).
double Decimal(double m, int k) { return k < 0 ? m / Pow10(-k) : m * Pow10(k); }

std::string Fixed(double v, int decimals) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  const std::string_view s(buf, size_t(end - buf));
  if (s.find_first_not_of("-0.") == std::string_view::npos) return "0";  // no "-0.0"
  return std::string(s);
}

// The 1e-9 keeps a power of ten in its own decade when log10 lands a hair low. `v` must not be
// zero, whose logarithm is infinite.
int Exponent(double v) { return int(std::floor(std::log10(std::abs(v)) + 1e-9)); }

}  // namespace

Axis LinearAxis(double lo, double hi, int maxTicks, double minStep) {
  if (lo > hi) std::swap(lo, hi);
  maxTicks = std::max(2, maxTicks);
  // Also catches 0 to 0, which becomes -1 to 1; log10 of a zero range below would be infinite.
  if (hi - lo <= 1e-12 * std::max(std::abs(lo), std::abs(hi))) {
    // A flat line: a small range around it.
    const double d = lo != 0 ? 0.05 * std::abs(lo) : 1;
    lo -= d;
    hi += d;
  }
  Axis axis;
  const int k0 = int(std::floor(std::log10((hi - lo) / maxTicks))) - 1;
  for (int k = k0;; ++k)
    for (double m : {1.0, 2.0, 5.0}) {
      const double step = Decimal(m, k);
      if (step < minStep) continue;
      // The ends round outward to whole steps: 0 to 97 with 6 ticks rejects step 10 (11 ticks) and
      // takes 20, giving 0 to 100. The 1e-9 absorbs division error, as 0.3 / 0.1 falls just below
      // 3.
      const double a = std::floor(lo / step + 1e-9), b = std::ceil(hi / step - 1e-9);
      if (b - a + 1 > maxTicks) continue;
      for (double i = a; i <= b; ++i) axis.Ticks.push_back(Decimal(i * m, k));
      axis.Lo = axis.Ticks.front();
      axis.Hi = axis.Ticks.back();
      axis.Step = step;
      return axis;
    }
}

Axis LogAxis(double lo, double hi) {
  if (lo > hi) std::swap(lo, hi);
  Axis axis;
  axis.Log = true;
  // Needs `lo` above zero; PlotHistory checks that before choosing this axis.
  const int klo = int(std::floor(std::log10(lo) + 1e-12));
  int khi = int(std::ceil(std::log10(hi) - 1e-12));
  // 100 to 100 would leave an axis without width, and PlotHistory divides by that width.
  if (khi == klo) ++khi;
  for (int k = klo; k <= khi; ++k) {
    axis.Ticks.push_back(Decimal(1, k));
    // Up to two decades also get 2 and 5: 30 to 400 gives 10, 20, 50, 100, 200, 500, 1000.
    if (khi - klo <= 2 && k < khi) {
      axis.Ticks.push_back(Decimal(2, k));
      axis.Ticks.push_back(Decimal(5, k));
    }
  }
  axis.Lo = axis.Ticks.front();
  axis.Hi = axis.Ticks.back();
  return axis;
}

std::vector<double> ScaleValues(double max) {
  if (!(max > 0)) return {0};
  // The smallest round step that gives at most five values; the next smaller
  // gave six or more and the steps grow at most 2.5 times, so this one gives
  // three or more.
  for (int k = int(std::floor(std::log10(max))) - 2;; ++k)
    for (double m : {1.0, 2.0, 5.0}) {
      const double step = Decimal(m, k);
      // Rounds down, so no mark passes the top of the bar: 37 gives 0, 10, 20, 30.
      const int n = int(std::floor(max / step + 1e-9)) + 1;
      if (n > 5) continue;
      std::vector<double> values;
      for (int i = 0; i < n; ++i) values.push_back(Decimal(i * m, k));
      return values;
    }
}

std::string TickLabel(double value, double step) {
  if (value == 0) return "0";
  const double magnitude = std::abs(value);
  const int stepExponent = Exponent(step);
  if (magnitude >= 1e6 || magnitude < 1e-3) {
    const int e = Exponent(value);
    // 2500000 with step 500000 keeps one decimal: "2.5e6".
    return Fixed(value / Pow10(e), std::max(0, e - stepExponent)) + "e" + std::to_string(e);
  }
  return Fixed(value, std::max(0, -stepExponent));
}

QImage AnnotatedPicture(const QImage& surface, const PaletteTable& palette, double misesMax,
                        const std::vector<std::string>& caption) {
  const int w = surface.width(), h = surface.height();
  QImage image(w + LegendWidth, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.drawImage(0, 0, surface);
  // Plain pixels for the text too: the picture keeps few colours and
  // encodes as a small indexed PNG.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  QFont font = p.font();
  font.setPixelSize(13);
  font.setStyleStrategy(QFont::NoAntialias);
  p.setFont(font);
  p.setPen(Qt::black);

  const int left = w + 16, barWidth = 22, top = 64, bottom = std::max(top + 100, h - 150);
  p.drawText(QRect(w, 10, LegendWidth, 18), Qt::AlignLeft | Qt::AlignVCenter, " von Mises stress");
  p.drawText(QRect(w, 28, LegendWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QString(" largest %1").arg(QString::number(misesMax, 'g', 5)));
  for (int y = top; y <= bottom; ++y) {
    // Runs from 0 at the bottom to 200 at the top, so the palette needs at least 201 entries.
    const int index = int(std::lround(200.0 * (bottom - y) / (bottom - top)));
    p.setPen(QColor::fromRgb(palette.Entries[size_t(index)]));
    p.drawLine(left, y, left + barWidth - 1, y);
  }
  p.setPen(Qt::black);
  p.setBrush(Qt::NoBrush);
  p.drawRect(left - 1, top - 1, barWidth + 1, bottom - top + 2);
  const std::vector<double> values = ScaleValues(misesMax);
  const double step = values.size() > 1 ? values[1] - values[0] : 1;
  for (double v : values) {
    // With no stress the only mark is 0, placed at the bottom without dividing by zero.
    const int y = misesMax > 0 ? bottom - int(std::lround((bottom - top) * v / misesMax)) : bottom;
    p.drawLine(left + barWidth, y, left + barWidth + 5, y);
    p.drawText(QRect(left + barWidth + 9, y - 9, LegendWidth - barWidth - 28, 18),
               Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(TickLabel(v, step)));
  }
  int y = bottom + 28;
  for (const auto& line : caption) {
    p.drawText(QRect(w + 12, y, LegendWidth - 14, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString(line));
    y += 20;
  }
  return image;
}

}  // namespace display
