// One click of each command on the default 40 x 80 plate, without the
// analysis program: what the user waits for before the window answers.
// Runs in a scratch folder holding the reference results of that plate.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "commands/commands.h"

namespace {

namespace fs = std::filesystem;

class DefaultPlateFolder {
public:
  DefaultPlateFolder() {
    std::string tmpl = (fs::temp_directory_path() / "esoplate-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
    previous_ = fs::current_path();
    for (const auto& entry : fs::directory_iterator(fs::path(ESOPLATE_FIXTURES) / "golden/default"))
      fs::copy_file(entry.path(), path_ / entry.path().filename());
    fs::current_path(path_);
  }
  commands::Plate Plate() const {
    commands::Plate plate;
    plate.Folder = path_.string();
    return plate;
  }
  ~DefaultPlateFolder() {
    fs::current_path(previous_);
    fs::remove_all(path_);
  }

private:
  fs::path path_, previous_;
};

commands::Options Quiet() {
  commands::Options options;
  options.ShowAliveCount = [](int alive) { benchmark::DoNotOptimize(alive); };
  return options;  // no launcher: the analysis is not started
}

void BM_GenModel(benchmark::State& state) {
  DefaultPlateFolder folder;
  commands::Plate plate = folder.Plate();
  const commands::Fields fields;
  for (auto _ : state) commands::GenModel(plate, fields, Quiet());
}
BENCHMARK(BM_GenModel)->Unit(benchmark::kMillisecond);

void BM_ReadStress(benchmark::State& state) {
  DefaultPlateFolder folder;
  commands::Plate plate = folder.Plate();
  const commands::Fields fields;
  for (auto _ : state) benchmark::DoNotOptimize(commands::ReadStress(plate, fields, Quiet()));
}
BENCHMARK(BM_ReadStress)->Unit(benchmark::kMillisecond);

void BM_Testing(benchmark::State& state) {
  DefaultPlateFolder folder;
  commands::Plate plate = folder.Plate();
  const commands::Fields fields;
  for (auto _ : state) benchmark::DoNotOptimize(commands::Testing(plate, fields, Quiet()));
}
BENCHMARK(BM_Testing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
