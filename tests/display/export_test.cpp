// The layout as SVG and pictures written whole.
#include "display/export.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

using namespace testing_support;

// The viewBox adds 100 units on each side of the 200 x 100 plate: 400 x 300 units, shown as 40 x
// 30 mm. SVG's y grows downwards, so the group mirrors y and shifts it by the plate's height: z =
// 100 lands at y = 0, the top.
TEST(LayoutSvg, AliveShellsAsSquaresOnThePlateOutlineWithZUp) {
  model::Grid g = MakeGrid(2, 1);
  // Shells count from 1, so this is the right-hand one: it gets no square, while the plate's
  // outline still spans both.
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

// A run's layout writer keeps every shell's element: each document must be
// the one LayoutSvg gives for the design of the moment.
TEST(LayoutWriter, EachDocumentIsTheLayoutOfTheDesignThen) {
  model::Grid g = MakeGrid(7, 3);
  display::LayoutWriter writer(g);
  for (int step = 0; step < 3; ++step) {
    // Step 0 keeps shells 3, 6, 9 and so on, step 1 keeps 2, 5, 8, step 2 all: shells leave and
    // return, so a stale element would show.
    for (int e = 1; e <= g.ShellCount; ++e) g.Shells[size_t(e)].Alive = step == 2 || (e + step) % 3 == 0;
    EXPECT_EQ(writer.Text(g), display::LayoutSvg(g)) << step;
  }
  // The writer is tied to the plate it was made with and refuses one of another size.
  EXPECT_EQ(ErrorOf([&] { writer.Text(MakeGrid(3, 3)); }), "The plate is not the layout's plate");
}

// Pictures keep every pixel whichever way they are stored: a few colours
// (indexed), more than an index holds, odd sizes, one pixel, transparency.
TEST(PngBytes, ReadsBackPixelForPixel) {
  EnsureGuiApplication();
  struct Case {
    const char* what;
    int width, height, colours;
    QImage::Format format;
  };
  const Case cases[] = {
      {"indexed", 37, 11, 5, QImage::Format_RGB32},
      {"256 colours", 64, 9, 256, QImage::Format_RGB32},
      {"257 colours", 64, 9, 257, QImage::Format_RGB32},
      {"one pixel", 1, 1, 1, QImage::Format_RGB32},
      {"transparent", 13, 7, 3, QImage::Format_ARGB32},
  };
  for (const Case& c : cases) {
    QImage image(c.width, c.height, c.format);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        // Index 256 repeats the red and green of index 0 and differs only by blue 200, so the
        // 257th colour is distinct. The transparent case gets alphas 0, 40 and 80.
        const int i = (x * 7 + y * 13) % c.colours;
        image.setPixel(x, y, qRgba(i % 256, (i * 37) % 256, i / 256 * 200, c.format == QImage::Format_ARGB32 ? 40 * i : 255));
      }
    const QByteArray png = display::PngBytes(image);
    QImage back;
    ASSERT_TRUE(back.loadFromData(png, "PNG")) << c.what;
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32)) << c.what;
  }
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
  // One entry in the folder: the failed write left no temporary file and did not create the folder
  // "no".
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}
