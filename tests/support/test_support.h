// Helpers shared by the tests: a scratch working folder, fixture paths and
// whole-file reads.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/commands.h"

namespace testing_support {

/// Folder of the stored fixtures (tests/fixtures).
std::filesystem::path Fixtures();

/// Whole file as bytes; fails the test if it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

/// Writes bytes to a file.
void WriteFile(const std::filesystem::path& path, const std::string& text);

/// Makes a fresh empty folder the working folder for the lifetime of the
/// object and goes back afterwards.
class ScratchFolder {
public:
  ScratchFolder();
  ~ScratchFolder();
  const std::filesystem::path& Path() const { return path_; }
  /// Copies every file of fixtures/<sub> into the folder.
  void CopyFixture(const std::string& sub) const;

private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

/// The message of the esoplate::Error that `f` throws; empty when it throws none.
std::string ErrorOf(const std::function<void()>& f);

/// Creates the QGuiApplication that drawing text needs (offscreen unless a
/// platform is chosen already); later calls do nothing.
void EnsureGuiApplication();

/// An nx x ny grid with every shell alive and no supports or loads.
model::Grid MakeGrid(int nx, int ny);

/// Alive flags by label (index 0 unused) of a design drawn top row first,
/// '#' alive, one string per row of the grid.
std::vector<char> DrawDesign(const model::Grid& g, const std::vector<std::string>& rows);

/// The window's fields of an nx x ny plate on the `supports` shells,
/// loaded at the `loads` shells in `direction` (0 UX, 1 UZ, 2 UX+UZ); the
/// unused points are 0.
commands::Fields PlateFields(int nx, int ny, std::array<int, 4> supports, std::array<int, 4> loads,
                             int direction = 0);

/// The grid of the fields: mesh size, nodes, shells (all alive), supports and loads.
model::Grid GridOf(const commands::Fields& fields);

/// A 20 x 10 plate on two bottom corners, loaded at the middle of its top,
/// with three soft shells (45, 46, 87).
model::Grid SmallSoftenedPlate();

/// A plate whose folder is `folder` (default: the working folder).
commands::Plate PlateIn(const std::filesystem::path& folder = std::filesystem::current_path());

/// Fields of the golden cases, as the tests and the tables in
/// fixtures/golden/README.md give them.
commands::Fields GoldenFields(const std::string& name);

}  // namespace testing_support
