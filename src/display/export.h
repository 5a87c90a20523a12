// Results people can take further: the layout as SVG, the optimization
// history as a plot, and pictures saved without ever leaving half a file.
#pragma once

#include <QByteArray>
#include <QImage>
#include <string>
#include <vector>

#include "model/grid.h"

namespace display {

/// One optimization cycle as the history shows it.
struct HistoryRow {
  int Cycle = 0;            ///< 0 is the full plate
  double RR = 0;            ///< reject ratio of the cycle
  int Alive = 0;            ///< alive shells after the cycle
  double Fraction = 0;      ///< Alive / ShellCount
  double MaxStress = 0;     ///< largest Mises of the cycle's analysis
  double Compliance = 0;    ///< work of the loads, sum F.u, of the cycle's analysis
  double Seconds = 0;       ///< wall time of the cycle
  int CornerContacts = 0;   ///< grid points where alive shells meet only at a corner
  int Islands = 0;          ///< groups of alive shells joined to no support shell
  int IslandShells = 0;     ///< shells in those groups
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
QImage PlotHistory(const std::vector<HistoryRow>& rows);

}  // namespace display
