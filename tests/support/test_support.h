// Helpers shared by the tests: a scratch working folder, fixture paths and
// whole-file reads.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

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

/// Fields of the golden cases, as the tests and the tables in
/// fixtures/golden/README.md give them.
commands::Fields GoldenFields(const std::string& name);

}  // namespace testing_support
