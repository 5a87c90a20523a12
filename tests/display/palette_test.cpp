// The stress palette from COLOR.BMP and the contour drawn with it.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

#include "commands/commands.h"
#include "display/palette.h"
#include "display/view.h"
#include "model/convert.h"
#include "model/grid.h"
#include "support/test_support.h"

namespace {

using testing_support::ScratchFolder;

// Column x of the palette row: every entry distinct, so a wrong index or a
// wrong row shows.
QRgb Entry(int x) { return qRgb(x, 255 - x, (x * 37) % 256); }

// Writes to a relative name, so a ScratchFolder must already exist for the file to land where
// LoadPalette looks. Only row 2, counted from 0, holds the entries; the other rows have one filler
// colour, and an image of height 2 or less has filler only. The ASSERT leaves just this helper,
// not the calling test.
void WritePaletteImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(qRgb(1, 2, 3));
  for (int x = 0; x < width && height > 2; ++x) image.setPixel(x, 2, Entry(x));
  ASSERT_TRUE(image.save(display::PaletteFileName, "BMP"));
}

TEST(LoadPalette, TakesRowTwoAndRepeatsTheFirstEntry) {
  ScratchFolder folder;
  display::PaletteTable palette;
  WritePaletteImage(200, 20);
  display::LoadPalette(palette, folder.Path().string());
  // Entries count from 1 and columns from 0, so entry 200 comes from column 199. The table holds
  // colours without alpha, while qRgb sets it to 255, hence the mask.
  for (int i = 1; i <= 200; ++i) ASSERT_EQ(palette.Entries[i], Entry(i - 1) & 0xFFFFFFu) << i;
  EXPECT_EQ(palette.Entries[0], palette.Entries[1]);
}

TEST(LoadPalette, NarrowImageLeavesTheRestBlack) {
  ScratchFolder folder;
  display::PaletteTable palette;
  // Height 3 is the least that has a row 2. Column 49 fills entry 50, the last one the image can
  // supply.
  WritePaletteImage(50, 3);
  display::LoadPalette(palette, folder.Path().string());
  EXPECT_EQ(palette.Entries[50], Entry(49) & 0xFFFFFFu);
  EXPECT_EQ(palette.Entries[51], 0u);
  EXPECT_EQ(palette.Entries[200], 0u);
}

TEST(LoadPalette, FailuresKeepThePalette) {
  ScratchFolder folder;
  display::PaletteTable palette;
  WritePaletteImage(200, 20);
  display::LoadPalette(palette, folder.Path().string());
  // A copy of the whole table, so that a load which fails halfway through filling it would be
  // noticed.
  const auto before = palette.Entries;

  std::filesystem::remove(display::PaletteFileName);
  try {
    display::LoadPalette(palette, folder.Path().string());
    ADD_FAILURE() << "missing file loaded";
  } catch (const esoplate::Error& e) {
    // The message must name the full path, as the user cannot tell from the bare file name which
    // folder was searched.
    EXPECT_NE(std::string(e.what()).find((folder.Path() / "COLOR.BMP").string()), std::string::npos) << e.what();
  }
  EXPECT_EQ(palette.Entries, before);

  // The file is now present and regular but cannot be decoded, so the load fails at a later stage
  // than for a missing file.
  testing_support::WriteFile(display::PaletteFileName, "not a picture");
  try {
    display::LoadPalette(palette, folder.Path().string());
    ADD_FAILURE() << "text file loaded";
  } catch (const esoplate::Error& e) {
    EXPECT_STREQ(e.what(), "Bitmap image is not valid");
  }
  EXPECT_EQ(palette.Entries, before);
}

TEST(LoadPalette, OnlyARegularFileIsReadAndThePaletteStaysOtherwise) {
  ScratchFolder folder;
  display::PaletteTable palette;
  WritePaletteImage(200, 20);
  display::LoadPalette(palette, folder.Path().string());
  const auto before = palette.Entries;
  // The loop below deletes COLOR.BMP before each case, so a valid bitmap is kept under another
  // name for the oversized one.
  std::filesystem::copy_file(display::PaletteFileName, "good.bmp");
  const std::string path = (folder.Path() / "COLOR.BMP").string();
  // Each case puts something unsuitable at COLOR.BMP and gives the message wanted. Reading
  // /dev/zero would never end, and opening a pipe without a writer would block, so these must be
  // refused before any ordinary read.
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[] { std::filesystem::create_symlink("/dev/zero", "COLOR.BMP"); }, "The palette \"" + path + "\" is not a regular file"},
      {[] { ASSERT_EQ(mkfifo("COLOR.BMP", 0600), 0); }, "The palette \"" + path + "\" is not a regular file"},
      {[] { std::filesystem::create_directory("COLOR.BMP"); }, "The palette \"" + path + "\" is not a regular file"},
      {[] {  // sparse, so it costs no disk
         std::filesystem::copy_file("good.bmp", "COLOR.BMP");
         // One byte over the limit, and the start is still a valid bitmap: only the size can be
         // the reason for refusal.
         std::filesystem::resize_file("COLOR.BMP", display::MaxPaletteBytes + 1);
       },
       "The palette \"" + path + "\" is larger than 64 MB; it only needs 200 x 3 pixels"},
  };
  for (const auto& [make, message] : cases) {
    SCOPED_TRACE(message);
    // The previous case may have left a directory, which remove_all also deletes; for a link it
    // removes the link and not its target.
    std::filesystem::remove_all("COLOR.BMP");
    make();
    EXPECT_EQ(testing_support::ErrorOf([&] { display::LoadPalette(palette, folder.Path().string()); }), message);
    EXPECT_EQ(palette.Entries, before);
  }
  // A link to a regular file is read.
  std::filesystem::remove_all("COLOR.BMP");
  WritePaletteImage(200, 20);
  std::filesystem::rename(display::PaletteFileName, "other.bmp");
  std::filesystem::create_symlink("other.bmp", "COLOR.BMP");
  // Emptied first, so that equality below proves the link was read and not that the old entries
  // remained.
  palette.Entries = {};
  display::LoadPalette(palette, folder.Path().string());
  EXPECT_EQ(palette.Entries, before);
}

TEST(LoadPalette, SamplePaletteRunsFromBlueToRed) {
  ScratchFolder folder;
  display::PaletteTable palette;
  std::filesystem::copy_file(testing_support::Fixtures() / "../../examples/COLOR.BMP", "COLOR.BMP");
  display::LoadPalette(palette, folder.Path().string());
  EXPECT_EQ(palette.Entries[1], 0x0000FFu);
  EXPECT_EQ(palette.Entries[200], 0xFF0000u);
  // Hue falls from blue (240) through cyan, green and yellow to red (0).
  int previous = 360;
  // Starting from 360, above every hue Qt returns, lets the first entry pass. Equal neighbours are
  // allowed, a rise is not. A grey entry has hue -1 and would make the next coloured one fail.
  for (int i = 1; i <= 200; ++i) {
    int hue = QColor::fromRgb(palette.Entries[i]).hsvHue();
    ASSERT_LE(hue, previous) << i;
    previous = hue;
  }
  // Integer division: 2 stands for hues 120 to 179, so the middle need not be pure green.
  EXPECT_EQ(QColor::fromRgb(palette.Entries[100]).hsvHue() / 60, 2) << "middle is green";
}

TEST(ColourIndex, ScalesToTwoHundred) {
  // The index is 200 * mises / max, rounded and capped at 200: 0.024 of 1 gives 4.8 and so 5,
  // while 12 of 10 stays at 200. For the halves, 1 of 400 gives 0.5 and goes to 0, 3 gives 1.5 and
  // goes to 2, 5 gives 2.5 and goes to 2.
  struct {
    double mises, max;
    int expected;
  } cases[] = {{0, 10, 0}, {10, 10, 200}, {5, 10, 100}, {1, 10, 20}, {0.024, 1, 5}, {0.026, 1, 5}, {12, 10, 200},
               // exact halves round to even
               {1, 400, 0}, {3, 400, 2}, {5, 400, 2}};
  for (const auto& c : cases) EXPECT_EQ(display::ColourIndex(c.mises, c.max), c.expected) << c.mises << "/" << c.max;
  // A largest stress of 0 leaves no ratio to form, so it is an error and not index 0.
  EXPECT_THROW(display::ColourIndex(1, 0), esoplate::Error);
}

// A 3 x 2 plate whose result line gives each shell chosen stresses at its
// four integration points.
struct PointStress {
  double s11, s22, s12;
};

// Writes eight numbers per integration point, the three stresses and then five sevens, so a shell
// takes 32 numbers, all on one line. A reader that is off by one column would pick up a 7 and
// change the colours.
std::string ResultLine(const std::vector<std::array<PointStress, 4>>& shells) {
  std::string line = "1";
  for (const auto& shell : shells)
    for (const PointStress& p : shell) {
      for (double v : {p.s11, p.s22, p.s12}) line.append(" ").append(std::to_string(v));
      line.append(" 7 7 7 7 7");  // moments and shears: must not count
    }
  return line + "\n";
}

TEST(DrawStressContour, KeptShellsInTheirColourRejectedOnesWhite) {
  ScratchFolder folder;
  display::PaletteTable palette;
  WritePaletteImage(200, 20);
  display::LoadPalette(palette, folder.Path().string());
  const PointStress z{0, 0, 0};
  auto same = [](PointStress p) { return std::array<PointStress, 4>{p, p, p, p}; };
  testing_support::WriteFile("ele0.out",
                             ResultLine({
                                 {z, z, {200, 0, 0}, {200, 0, 0}},  // 1: mean S11 100, the largest -> 200
                                 same({50, 50, 0}),                 // 2: Mises 50 -> 100
                                 same({0, 0, 5}),                   // 3: Mises 8.66, ratio below 0.1: rejected
                                 same({80, 0, 0}),                  // 4: 160
                                 same({-25, 0, 0}),                 // 5: 50
                                 same({0, 9, 0}),                   // 6: ratio 0.09: rejected
                             }));
  // The plate is 3 x 2 and the rejection ratio 0.1. With a largest Mises of 100, shell 3 has 8.66
  // / 100 = 0.087 and shell 6 has 0.09, so both fall out and four remain.
  const commands::Fields fields{"3", "2", {"1", "0", "0", "0"}, {"6", "0", "0", "0"}, 0, "0.1"};
  int shown = -1;
  commands::Options options;
  // The count arrives twice, through this callback and as the return value; -1 would show that the
  // callback was never called.
  options.ShowAliveCount = [&](int alive) { shown = alive; };
  commands::Plate plate = testing_support::PlateIn(folder.Path());
  plate.Palette = palette;
  EXPECT_EQ(commands::ReadStress(plate, fields, options), 4);
  EXPECT_EQ(shown, 4);

  // Slot 0 is unused because shells count from 1. The others are 200 * Mises / 100, so shell 4
  // with 80 gets 160.
  const int expected[] = {0, 200, 100, -1, 160, 50, -1};
  for (int e = 1; e <= 6; ++e) {
    const model::TShell& s = plate.Grid.Shells[e];
    const auto& nodes = plate.Grid.Nodes;
    // N1 and N4 are opposite corners, so their midpoint is the shell's centre, away from any
    // outline.
    QPoint a = display::ToScreen(plate.View, nodes[s.N1].X, nodes[s.N1].Z);
    QPoint b = display::ToScreen(plate.View, nodes[s.N4].X, nodes[s.N4].Z);
    QRgb centre = plate.View.Surface.pixel((a + b) / 2) & 0xFFFFFFu;
    const QRgb wanted = expected[e] < 0 ? 0xFFFFFFu : palette.Entries[expected[e]];
    EXPECT_EQ(centre, wanted) << "shell " << e << " wants entry " << expected[e] << " (-1: white)";
  }
}

// Without outlines the shells tile the plate: every pixel inside its border
// has a shell's colour, none is left white or drawn black, none spills out.
TEST(DrawStressContour, FineGridsFillThePlateWithoutOutlines) {
  for (const auto& [nx, ny] : {std::pair{64, 128}, std::pair{300, 600}, std::pair{40, 80}}) {
    SCOPED_TRACE(testing::Message() << nx << " x " << ny);
    model::Grid grid = testing_support::MakeGrid(nx, ny);
    display::View view;
    display::FitView(view, grid);
    display::ClearView(view);
    display::PaletteTable palette;
    display::UseRampPalette(palette);
    // With every shell at the maximum, the whole plate should have entry 200; any other colour
    // that is not black is a gap or a wrong shell.
    for (int e = 1; e <= grid.ShellCount; ++e) grid.Shells[e].Mises = 1;
    display::DrawStressContour(view, grid, palette, 1);
    const bool outlined = display::ShowsOutlines(view, grid);
    // Screen y grows downwards, so the plate's top has the smaller y. The loops include the top
    // row and left column but stop before low.y() and high.x(), which lie just outside the plate.
    const QPoint low = display::ToScreen(view, 0, 0), high = display::ToScreen(view, 100.0 * nx, 100.0 * ny);
    int black = 0, other = 0;
    for (int y = high.y(); y < low.y(); ++y)
      for (int x = low.x(); x < high.x(); ++x) {
        const QRgb c = view.Surface.pixel(x, y) & 0xFFFFFFu;
        black += c == 0;
        other += c != 0 && c != palette.Entries[200];
      }
    EXPECT_EQ(other, 0);
    if (outlined) EXPECT_GT(black, 0);
    else EXPECT_EQ(black, 0);
    // Just outside the plate: the surface's white (or its frame).
    EXPECT_EQ(view.Surface.pixel(low.x() - 1, (low.y() + high.y()) / 2) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(view.Surface.pixel((low.x() + high.x()) / 2, high.y() - 1) & 0xFFFFFFu, 0xFFFFFFu);
  }
}

}  // namespace

namespace {

// The contour as a painter draws it, one polygon per alive shell: what the
// direct drawing of screen rectangles must match pixel for pixel.
QImage PaintedContour(const display::View& view, const model::Grid& grid, const display::PaletteTable& palette,
                      double misesMax) {
  // A copy, so the view itself stays untouched for the direct drawing it is compared with.
  QImage image = view.Surface.copy();
  QPainter p(&image);
  // Smoothing would blend colours along the edges, and no exact pixel comparison would be
  // possible.
  p.setRenderHint(QPainter::Antialiasing, false);
  if (display::ShowsOutlines(view, grid)) p.setPen(QPen(Qt::black, 1));
  else p.setPen(Qt::NoPen);
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[e];
    // A shell that is not alive is skipped, so the cleared surface shows through it.
    if (!s.Alive) continue;
    auto at = [&](int n) { return display::ToScreen(view, grid.Nodes[n].X, grid.Nodes[n].Z); };
    // N4 comes before N3 so that the corners go round the shell; in numerical order the polygon
    // would cross itself.
    const QPoint corners[4] = {at(s.N1), at(s.N2), at(s.N4), at(s.N3)};
    p.setBrush(QColor::fromRgb(palette.Entries[size_t(display::ColourIndex(s.Mises, misesMax))]));
    p.drawPolygon(corners, 4);
  }
  return image;
}

}  // namespace

// Outlined and plain, shells of a few pixels and of less than one, odd
// scales that round corners both ways, and a plate running off the surface.
TEST(DrawStressContour, DrawsThePixelsAPainterWould) {
  struct Case {
    int nx, ny;
    double zoom;  // of the fitted scale; above 1 the plate runs off the surface
  };
  const Case cases[] = {{40, 80, 1}, {3, 2, 1}, {37, 53, 1}, {13, 7, 1}, {400, 800, 1}, {61, 29, 1.7}, {40, 80, 3.3}};
  for (const Case& k : cases) {
    for (bool outlines : {true, false}) {
      SCOPED_TRACE(testing::Message() << k.nx << " x " << k.ny << " zoom " << k.zoom << " outlines " << outlines);
      model::Grid grid = testing_support::MakeGrid(k.nx, k.ny);
      display::View view;
      view.Outlines = outlines;
      display::FitView(view, grid);
      // Only the scale changes after the fit. It must happen before either drawing, since both
      // take their corners from ToScreen.
      view.Scale *= k.zoom;
      display::ClearView(view);
      display::PaletteTable palette;
      display::UseRampPalette(palette);
      for (int e = 1; e <= grid.ShellCount; ++e) {
        // 7919 leaves 4 when divided by 5, so just every fifth shell is dead. The stresses jump
        // about between 0 and 999: shell 1 gets 729, which is index 146. LL is needed because on
        // the 400 x 800 plate the products pass the range of int.
        grid.Shells[e].Alive = (e * 7919LL) % 5 != 0;
        grid.Shells[e].Mises = double((e * 104729LL) % 1000);
      }
      // Painted before the direct drawing, while the surface is still clear. Afterwards the copy
      // would already contain the contour, and a shell drawn wrongly would show in both pictures.
      const QImage painted = PaintedContour(view, grid, palette, 999);
      display::DrawStressContour(view, grid, palette, 999);
      ASSERT_EQ(view.Surface.size(), painted.size());
      // Differences are counted so that a mismatch gives one message per case and not one per
      // pixel.
      int differ = 0;
      for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x) differ += view.Surface.pixel(x, y) != painted.pixel(x, y);
      EXPECT_EQ(differ, 0);
    }
  }
}
