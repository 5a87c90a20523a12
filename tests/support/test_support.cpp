/*
 * Gives the tests disk scaffolding and ready-made plates. The plate helpers chain: plain integers
 * become the text fields of the window, GridOf runs those through BuildPlate, and
 * SmallSoftenedPlate then switches shells off in the result. MakeGrid skips the fields and builds
 * nodes and shells straight from a size. ScratchFolder changes the working folder of the whole
 * process, so relative paths used during its lifetime resolve inside it.
 */
#include "support/test_support.h"

#include <QGuiApplication>
#include <fstream>

#include "model/convert.h"
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace testing_support {

namespace fs = std::filesystem;

fs::path Fixtures() { return ESOPLATE_FIXTURES; }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

ScratchFolder::ScratchFolder() {
  previous_ = fs::current_path();
  // mkdtemp overwrites the six X characters in place, so the template must be a mutable string;
  // afterwards it holds the real folder name.
  std::string tmpl = (fs::temp_directory_path() / "esoplate-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  fs::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
  // Step out first, so the process is not left in a deleted folder. The error_code overload keeps
  // a failed removal from throwing out of the destructor.
  fs::current_path(previous_);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void ScratchFolder::CopyFixture(const std::string& sub) const {
  for (const auto& entry : fs::directory_iterator(Fixtures() / sub))
    fs::copy_file(entry.path(), path_ / entry.path().filename(), fs::copy_options::overwrite_existing);
}

// Exceptions of other types pass through to the caller.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const esoplate::Error& e) {
    return e.what();
  }
  return "";
}

void EnsureGuiApplication() {
  // Static because QGuiApplication keeps references to argc and argv for its whole life.
  static int argc = 1;
  static char name[] = "esoplate_tests";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance()) return;
  // The platform is read during construction, so it must be set before that.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  new QGuiApplication(argc, argv);  // lives as long as the test program
}

model::Grid MakeGrid(int nx, int ny) {
  model::Grid g;
  g.Nx = nx;
  g.Ny = ny;
  model::BuildNodes(g);
  model::BuildShells(g);
  return g;
}

model::Grid GridOf(const commands::Fields& fields) {
  commands::Plate plate;
  commands::BuildPlate(plate, fields);
  return std::move(plate.Grid);
}

std::vector<char> DrawDesign(const model::Grid& g, const std::vector<std::string>& rows) {
  std::vector<char> alive(size_t(g.ShellCount) + 1, 0);
  // Row 0 of the drawing is the top, but labels start at 1 in the bottom left: with Nx 3 and Ny 2,
  // the first character drawn is shell 4.
  for (int r = 0; r < g.Ny; ++r)
    for (int c = 0; c < g.Nx; ++c) alive[size_t((g.Ny - 1 - r) * g.Nx + c + 1)] = rows[size_t(r)][size_t(c)] == '#';
  return alive;
}

commands::Fields PlateFields(int nx, int ny, std::array<int, 4> supports, std::array<int, 4> loads, int direction) {
  commands::Fields f;
  f.Nx = std::to_string(nx);
  f.Ny = std::to_string(ny);
  // Entries the caller leaves out of the braces are zero and become the text "0".
  for (size_t i = 0; i < 4; ++i) {
    f.Supports[i] = std::to_string(supports[i]);
    f.Loads[i] = std::to_string(loads[i]);
  }
  f.Direction = direction;
  return f;
}

model::Grid SmallSoftenedPlate() {
  model::Grid g = GridOf(PlateFields(20, 10, {1, 20}, {190, 191}));
  for (int e : {45, 46, 87}) g.Shells[size_t(e)].Alive = false;
  return g;
}

commands::Plate PlateIn(const fs::path& folder) {
  commands::Plate plate;
  plate.Folder = folder.string();
  return plate;
}

commands::Fields GoldenFields(const std::string& name) {
  if (name == "small") return PlateFields(2, 1, {1}, {2}, 1);
  if (name == "mixed") return PlateFields(4, 3, {1, 4}, {12}, 2);
  if (name == "partial") return PlateFields(25, 50, {1, 25}, {1250, 1249}, 1);
  if (name != "default") throw std::runtime_error("no golden case " + name);
  return commands::Fields{};
}

}  // namespace testing_support
