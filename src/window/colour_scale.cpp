#include "window/colour_scale.h"

#include <QPainter>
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
  if (!(misesMax > 0)) ShowShell(0, 0, 0, false);
  update();
}

void ColourScale::ShowShell(int label, double mises, double ratio, bool alive) {
  if (label <= 0) {
    shellText_.clear();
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
    int i = std::clamp(int(std::lround(200.0 * x / (bar.width() - 1))), 0, 200);
    p.setPen(QColor::fromRgb(palette_.Entries[size_t(i)]));
    p.drawLine(bar.left() + x, bar.top(), bar.left() + x, bar.bottom());
  }
  p.setPen(palette().color(QPalette::WindowText));
  p.setBrush(Qt::NoBrush);
  p.drawRect(bar.adjusted(-1, -1, 0, 0));
  const QString top = misesMax_ > 0 ? StressText(misesMax_) : QStringLiteral("no results shown");
  const int topWidth = fontMetrics().horizontalAdvance(top);
  p.drawText(QRect(bar.right() + 6, 0, topWidth + 2, h), Qt::AlignLeft | Qt::AlignVCenter, top);
  if (pickedRatio_ >= 0) {
    // A mark on the scale where the picked shell's colour lies.
    int x = bar.left() + int(std::lround(std::clamp(pickedRatio_, 0.0, 1.0) * (bar.width() - 1)));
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
