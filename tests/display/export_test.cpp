// The layout as SVG and pictures written whole.
#include "display/export.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

using namespace testing_support;

TEST(LayoutSvg, AliveShellsAsSquaresOnThePlateOutlineWithZUp) {
  model::Grid g = MakeGrid(2, 1);
  g.Shells[2].Alive = false;
  EXPECT_EQ(display::LayoutSvg(g),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-100 -100 400 300\" width=\"40mm\" "
            "height=\"30mm\">\n"
            "<title>Plate layout: 2 x 1 shells of 100 x 100</title>\n"
            "<g transform=\"translate(0 100) scale(1 -1)\">\n"
            "<rect id=\"plate\" x=\"0\" y=\"0\" width=\"200\" height=\"100\" fill=\"none\" stroke=\"#000000\" "
            "stroke-width=\"4\"/>\n"
            "<g id=\"alive\" fill=\"#303030\" stroke=\"none\">\n"
            "<rect x=\"0\" y=\"0\" width=\"100\" height=\"100\"/>\n"
            "</g>\n</g>\n</svg>\n");
}

TEST(SavePngAtomically, AFailedWriteSaysWhyAndKeepsTheOldPicture) {
  EnsureGuiApplication();
  ScratchFolder dir;
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(Qt::red);
  display::SavePngAtomically(image, (dir.Path() / "a.png").string());
  EXPECT_EQ(QImage(QString::fromStdString((dir.Path() / "a.png").string())).pixel(1, 1), qRgb(255, 0, 0));

  const std::string missing = (dir.Path() / "no" / "a.png").string();
  EXPECT_EQ(ErrorOf([&] { display::SavePngAtomically(image, missing); }),
            "Cannot write the picture: Cannot create file \"" + missing + "\". No such file or directory");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}
