#include <csignal>

#include "solver/blas_threads.h"
#include "window/application.h"
#include "window/form1.h"

int main(int argc, char** argv) {
  // A file-size limit makes writes fail with "File too large", shown in an
  // error box, instead of killing the window.
  std::signal(SIGXFSZ, SIG_IGN);
  // The window analyses nothing itself; the programs it starts set their own threads.
  solver::SetThreadPolicy(solver::ThreadPolicy::Untouched);
  window::Application app(argc, argv);
  TForm1 form;
  form.show();
  // esoplate PROBLEM.json opens a problem file at start.
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() > 1) {
    const QString path = arguments.at(1);
    QMetaObject::invokeMethod(&form, [&form, path] { window::Dispatch([&] { form.OpenProblem(path); }); },
                              Qt::QueuedConnection);
  }
  return app.exec();
}
