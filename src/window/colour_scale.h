// A slim strip below the status line: the stress palette from zero to the
// largest von Mises stress of the shown results, with that value, and the
// stress and ratio of the shell picked last, marked on the scale.
#pragma once

#include <QString>
#include <QWidget>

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
  /// The picked shell's figures; label 0 forgets the pick.
  void ShowShell(int label, double mises, double ratio, bool alive);

  /// The scale's numbers as shown, for a reader and for tests.
  QString RangeText() const;
  /// The picked shell as shown; empty without one.
  QString ShellText() const { return shellText_; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  display::PaletteTable palette_;
  double misesMax_ = 0;
  double pickedRatio_ = -1;
  QString shellText_;
};

/// A stress as the window shows it: six significant digits.
QString StressText(double value);

}  // namespace window
