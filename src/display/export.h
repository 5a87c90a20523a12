// Results people can take further: the layout as SVG, the optimization
// history as a plot, and pictures saved without ever leaving half a file.
#pragma once

#include <QByteArray>
#include <QImage>
#include <string>
#include <vector>

#include "model/grid.h"

namespace display {

/// What the history plot draws, one entry per cycle in the order run.
struct HistoryCurves {
  std::vector<int> Cycles;
  std::vector<double> Fractions;    ///< alive shells over all
  std::vector<double> MaxStresses;  ///< largest von Mises stress
  std::vector<double> Compliances;  ///< work of the loads
};

/// Saves a picture as PNG, replacing `path` whole (a failed write keeps the old file).
void SavePngAtomically(const QImage& image, const std::string& path);

/// The picture as SavePngAtomically writes it.
QByteArray PngBytes(const QImage& image);

/// Writes PNG bytes (from PngBytes) to `path`, replacing it whole.
void SavePngBytesAtomically(const QByteArray& png, const std::string& path);

/// The alive shells as filled squares on the plate's outline, in model
/// units with Z up, as an SVG document.
std::string LayoutSvg(const model::Grid& grid);

/// LayoutSvg for one plate's designs, one after another: every shell's
/// element is formatted once, and the document built in the same buffer.
class LayoutWriter {
public:
  explicit LayoutWriter(const model::Grid& grid);
  /// LayoutSvg(grid) for the plate the writer was made for, with its alive
  /// shells of the moment; valid until the next call. Throws esoplate::Error
  /// for a grid of another size.
  const std::string& Text(const model::Grid& grid);

private:
  std::string head_, rects_, text_;
  std::vector<size_t> starts_;  // shell e's element: rects_[starts_[e], starts_[e + 1])
  int nodes_, shells_;
};

/// Alive fraction, largest stress and compliance against the cycle number,
/// one panel each. Needs a QGuiApplication (for the fonts).
QImage PlotHistory(const HistoryCurves& curves);

}  // namespace display
