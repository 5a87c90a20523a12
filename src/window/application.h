// The application object and the one place where a failed command reaches
// the user: every exception that leaves an event handler is caught in the
// event dispatch and shown in an error box; the program goes on.
#pragma once

#include <QApplication>
#include <QString>

namespace window {

/// Message as the error box shows it: a full stop is added when the last
/// character sorts after '.' (a letter, a digit, '?'), not after a closing
/// bracket, a blank or a full stop already there.
QString WithFullStop(const QString& message);

/// Shows an error box titled `title`. Tests replace it to capture the
/// messages without a modal loop.
using ErrorBoxFunction = void (*)(const QString& title, const QString& message);
extern ErrorBoxFunction ShowErrorBox;

/// The standard error box: critical icon, OK button.
void StandardErrorBox(const QString& title, const QString& message);

/// Error box titled with the application's name, with the full-stop rule applied.
void ShowError(const QString& message);

class Application : public QApplication {
public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace window
