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
  std::string tmpl = (fs::temp_directory_path() / "esoplate-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  fs::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
  fs::current_path(previous_);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void ScratchFolder::CopyFixture(const std::string& sub) const {
  for (const auto& entry : fs::directory_iterator(Fixtures() / sub))
    fs::copy_file(entry.path(), path_ / entry.path().filename(), fs::copy_options::overwrite_existing);
}

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const esoplate::Error& e) {
    return e.what();
  }
  return "";
}

void EnsureGuiApplication() {
  static int argc = 1;
  static char name[] = "esoplate_tests";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance()) return;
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
  for (int r = 0; r < g.Ny; ++r)
    for (int c = 0; c < g.Nx; ++c) alive[size_t((g.Ny - 1 - r) * g.Nx + c + 1)] = rows[size_t(r)][size_t(c)] == '#';
  return alive;
}

model::Grid SmallSoftenedPlate() {
  commands::Fields f;
  f.Nx = "20";
  f.Ny = "10";
  f.Supports = {"1", "20", "0", "0"};
  f.Loads = {"190", "191", "0", "0"};
  model::Grid g = GridOf(f);
  for (int e : {45, 46, 87}) g.Shells[size_t(e)].Alive = false;
  return g;
}

commands::Plate PlateIn(const fs::path& folder) {
  commands::Plate plate;
  plate.Folder = folder.string();
  return plate;
}

commands::Fields GoldenFields(const std::string& name) {
  commands::Fields f;
  if (name == "small") {
    f.Nx = "2"; f.Ny = "1"; f.Supports = {"1", "0", "0", "0"}; f.Loads = {"2", "0", "0", "0"}; f.Direction = 1;
  } else if (name == "mixed") {
    f.Nx = "4"; f.Ny = "3"; f.Supports = {"1", "4", "0", "0"}; f.Loads = {"12", "0", "0", "0"}; f.Direction = 2;
  } else if (name == "partial") {
    f.Nx = "25"; f.Ny = "50"; f.Supports = {"1", "25", "0", "0"}; f.Loads = {"1250", "1249", "0", "0"}; f.Direction = 1;
  } else if (name != "default") {
    throw std::runtime_error("no golden case " + name);
  }
  return f;
}

}  // namespace testing_support
