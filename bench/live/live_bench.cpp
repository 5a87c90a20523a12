// Run → Live on the default plate: how long an edit takes to settle, from
// the moment the Load Point field is committed to the live run's closing
// line shown in the window (the run converged), for three moves of the
// load. Drives the real window offscreen and the esoplate-batch beside
// this program; prints one line per move.
//   build/bin/esoplate_live_bench
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "window/form1.h"

namespace fs = std::filesystem;

namespace {

int Rows(const fs::path& history) {
  std::ifstream in(history);
  int rows = -1;
  for (std::string line; std::getline(in, line);) ++rows;
  return rows;
}

bool WaitForEnd(TForm1& form) {
  return QTest::qWaitFor([&] { return !form.OptimizationRunning(); }, 120000);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  char scratch[] = "/tmp/esoplate-live-bench-XXXXXX";
  if (!::mkdtemp(scratch)) return 1;
  fs::copy_file(fs::path(ESOPLATE_EXAMPLES) / "COLOR.BMP", fs::path(scratch) / "COLOR.BMP");
  if (::chdir(scratch) != 0) return 1;
  int failures = 0;
  {
    TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    form.LiveAction->trigger();
    if (!WaitForEnd(form)) return 1;
    std::printf("full plate, default loads 3200,3199: %.3f s, %d cycles\n", clock.nsecsElapsed() / 1e9,
                Rows("live/history.csv"));
    std::printf("  %s\n", qPrintable(form.StatusLine->text().section(QStringLiteral(". "), 0, 1)));
    for (const char* load : {"3180", "1640", "3161"}) {
      clock.restart();
      form.Edit10->setText(QString::fromLatin1(load));
      form.Edit10->setModified(true);
      emit form.Edit10->editingFinished();
      const bool ended = WaitForEnd(form);
      const double seconds = clock.nsecsElapsed() / 1e9;
      const QString status = form.StatusLine->text();
      const bool converged = ended && status.contains(QStringLiteral("converged"));
      failures += !converged;
      std::printf("load 1 moved to %s: %.3f s from the edit to the final line, %d cycles, %s\n", load, seconds,
                  Rows("live/history.csv"), converged ? "converged" : "NOT converged");
      std::printf("  %s\n", qPrintable(status.section(QStringLiteral(". "), 0, 1)));
    }
  }
  fs::remove_all(scratch);
  return failures;
}
