/*
 * Draws the palette bar with a histogram of the shells' ratios and a mark for the picked shell,
 * and answers tool tips on it. The setters store their values and call update(); paintEvent() and
 * TipAt() read them later. Ratio 0 lies on the bar's first column and 1 on its last throughout, so
 * the histogram, the mark and the tip agree. SetRange() has to come before SetDistribution() and
 * ShowShell(), since a range that is not positive clears what those two set.
 */
#include "window/colour_scale.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace window {

namespace {

constexpr int BarLeft = 70, BarWidth = 260;

}  // namespace

QString StressText(double value) { return QString::number(value, 'g', 6); }

ColourScale::ColourScale(QWidget* parent) : QWidget(parent) {}

void ColourScale::SetPalette(const display::PaletteTable& palette) {
  palette_.Entries = palette.Entries;
  update();
}

void ColourScale::SetRange(double misesMax) {
  misesMax_ = misesMax;
  // Written as a negation so that NaN also counts as no results.
  if (!(misesMax > 0)) {
    ShowShell(0, 0, 0, false);
    ratios_.clear();
  }
  update();
}

void ColourScale::SetDistribution(std::vector<double> ratios) {
  // KeptAt() does a binary search, which needs ascending order.
  std::sort(ratios.begin(), ratios.end());
  ratios_ = std::move(ratios);
  update();
}

// With ratios 0.1, 0.2, 0.2, 0.5 and rr = 0.2 the search stops at the first 0.2, so 4 - 1 = 3
// shells are kept.
int ColourScale::KeptAt(double rr) const {
  // A shell stays when its ratio is not below RR.
  return int(ratios_.end() - std::lower_bound(ratios_.begin(), ratios_.end(), rr));
}

namespace {

// The ratio at column x of a bar `width` wide, as the palette maps it.
double RatioAt(int x, int width) { return double(x) / (width - 1); }

}  // namespace

std::vector<int> ColourScale::Columns() const {
  std::vector<int> columns(BarWidth, 0);
  // A ratio of 0.5 gives 129.5, which rounds to column 130; the clamp puts a ratio above 1 into
  // the last column instead of past the end.
  for (double r : ratios_)
    ++columns[size_t(std::clamp(int(std::lround(r * (BarWidth - 1))), 0, BarWidth - 1))];
  return columns;
}

QString ColourScale::TipAt(int x) const {
  if (ratios_.empty() || x < BarLeft || x >= BarLeft + BarWidth) return QString();
  const double rr = RatioAt(x - BarLeft, BarWidth);
  return QStringLiteral("RR %1 keeps %2 of %3 shells (von Mises %4 and above)")
      .arg(QString::number(rr, 'f', 3))
      .arg(KeptAt(rr))
      .arg(ratios_.size())
      .arg(StressText(rr * misesMax_));
}

bool ColourScale::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = TipAt(help->pos().x());
    if (tip.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), tip, this);
    return true;
  }
  return QWidget::event(event);
}

void ColourScale::ShowShell(int label, double mises, double ratio, bool alive) {
  if (label <= 0) {
    shellText_.clear();
    // Negative stands for no pick, because 0 is a ratio a shell can have.
    pickedRatio_ = -1;
  } else {
    shellText_ = QStringLiteral("Shell %1: von Mises %2, ratio %3, %4")
                     .arg(label)
                     .arg(StressText(mises))
                     .arg(QString::number(ratio, 'f', 3))
                     .arg(alive ? QStringLiteral("kept") : QStringLiteral("rejected"));
    pickedRatio_ = ratio;
  }
  update();
}

QString ColourScale::RangeText() const {
  if (!(misesMax_ > 0)) return QStringLiteral("von Mises: no results shown");
  return QStringLiteral("von Mises 0 to %1").arg(StressText(misesMax_));
}

void ColourScale::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int h = height();
  const QRect bar(BarLeft, 3, BarWidth, h - 6);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(QRect(0, 0, BarLeft - 6, h), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("von Mises 0"));
  // Entry i covers its share of the bar, as the contour rounds a ratio to it.
  for (int x = 0; x < bar.width(); ++x) {
    // Column 130 of 260 gives 200 * 130 / 259 = 100.4, so entry 100.
    int i = std::clamp(int(std::lround(200.0 * x / (bar.width() - 1))), 0, 200);
    p.setPen(QColor::fromRgb(palette_.Entries[size_t(i)]));
    p.drawLine(bar.left() + x, bar.top(), bar.left() + x, bar.bottom());
  }
  if (!ratios_.empty()) {
    // Shells per ratio, on a logarithmic height so a few peak shells show too.
    const std::vector<int> columns = Columns();
    // Each ratio lands in some column, so the largest count is at least 1 and the division by top
    // below is never by zero.
    const double top = std::log1p(double(*std::max_element(columns.begin(), columns.end())));
    p.setPen(QColor(0, 0, 0, 150));
    for (int x = 0; x < bar.width() && x < int(columns.size()); ++x) {
      if (columns[size_t(x)] == 0) continue;
      // In a bar 10 pixels high with a peak of 1000 shells, a single shell gets 10 * 0.69 / 6.91,
      // about 1 pixel; the lower limit keeps a column with shells visible in any case.
      const int tall = std::max(1, int(std::lround(bar.height() * std::log1p(double(columns[size_t(x)])) / top)));
      p.drawLine(bar.left() + x, bar.bottom() - tall + 1, bar.left() + x, bar.bottom());
    }
  }
  p.setPen(palette().color(QPalette::WindowText));
  p.setBrush(Qt::NoBrush);
  // drawRect paints its right and bottom edges one pixel beyond the rectangle, so moving out only
  // the left and top frames the bar without covering its columns.
  p.drawRect(bar.adjusted(-1, -1, 0, 0));
  const QString top = misesMax_ > 0 ? StressText(misesMax_) : QStringLiteral("no results shown");
  const int topWidth = fontMetrics().horizontalAdvance(top);
  p.drawText(QRect(bar.right() + 6, 0, topWidth + 2, h), Qt::AlignLeft | Qt::AlignVCenter, top);
  if (pickedRatio_ >= 0) {
    // A mark on the scale where the picked shell's colour lies.
    int x = bar.left() + int(std::lround(std::clamp(pickedRatio_, 0.0, 1.0) * (bar.width() - 1)));
    // Black beside white, so the mark stands out on dark and light colours alike.
    p.setPen(Qt::black);
    p.drawLine(x, 0, x, h - 1);
    p.setPen(Qt::white);
    p.drawLine(x + 1, bar.top(), x + 1, bar.bottom());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(bar.right() + 6 + topWidth + 24, 0, width(), h), Qt::AlignLeft | Qt::AlignVCenter,
               shellText_);
  }
}

}  // namespace window
