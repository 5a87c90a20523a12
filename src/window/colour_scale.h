// A slim strip below the status line: the stress palette from zero to the
// largest von Mises stress of the shown results, with that value, and the
// stress and ratio of the shell picked last, marked on the scale. Over the
// palette a dark silhouette shows how the shells' stresses spread (shells
// per ratio, on a logarithmic height), and the tip at a point of the scale
// says how many shells a reject ratio there keeps: where RR cuts.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "display/palette.h"

namespace window {

class ColourScale : public QWidget {
  Q_OBJECT
public:
  explicit ColourScale(QWidget* parent);

  /// The colours to show (a copy).
  void SetPalette(const display::PaletteTable& palette);
  /// The largest stress of the shown results; 0 when none are shown (and
  /// the picked shell is forgotten too).
  void SetRange(double misesMax);
  /// The stress ratios (Mises / largest) of the shells RR would judge;
  /// SetRange(0) forgets them.
  void SetDistribution(std::vector<double> ratios);
  /// Shells of the distribution with a ratio of `rr` or more: those a
  /// reject ratio `rr` keeps.
  int KeptAt(double rr) const;
  /// Shells of the distribution in each column of the palette bar.
  std::vector<int> Columns() const;
  /// The tip at `x` pixels from the left, as shown; empty off the bar or without a distribution.
  QString TipAt(int x) const;

  /// The picked shell's figures; label 0 forgets the pick.
  void ShowShell(int label, double mises, double ratio, bool alive);

  /// The scale's numbers as shown, for a reader and for tests.
  QString RangeText() const;
  /// The picked shell as shown; empty without one.
  QString ShellText() const { return shellText_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

private:
  display::PaletteTable palette_;
  double misesMax_ = 0;
  double pickedRatio_ = -1;
  std::vector<double> ratios_;  ///< sorted
  QString shellText_;
};

/// A stress as the window shows it: six significant digits.
QString StressText(double value);

}  // namespace window
