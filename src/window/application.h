// The application object and the one place where a failed command reaches
// the user: every event handler runs through Dispatch, which catches what it
// throws and shows it in an error box; the program goes on. Exceptions never
// travel through Qt's own frames, which are not built to pass them on.
#pragma once

#include <QApplication>
#include <QWidget>
#include <QString>
#include <exception>

namespace window {

/// Message as the error box shows it: a full stop is added when the last
/// character sorts after '.' (a letter, a digit, '?'), not after a closing
/// bracket, a blank, an ellipsis or a full stop already there.
QString WithFullStop(const QString& message);

/// Shows an error box titled `title`. Tests replace it to capture the
/// messages without a modal loop.
using ErrorBoxFunction = void (*)(const QString& title, const QString& message);
extern ErrorBoxFunction ShowErrorBox;

/// The standard error box: critical icon, OK button.
void StandardErrorBox(const QString& title, const QString& message);

/// Error box titled with the application's name, with the full-stop rule applied.
void ShowError(const QString& message);

/// Asks a question to answer yes or no; no is the default. Tests replace it.
using QuestionFunction = bool (*)(QWidget* parent, const QString& title, const QString& question);
extern QuestionFunction AskYesNo;

/// Asks for a file to write; empty when the user cancels. Tests replace it.
using SaveFileFunction = QString (*)(QWidget* parent, const QString& caption, const QString& suggested,
                                     const QString& filter);
extern SaveFileFunction AskSaveFileName;

/// Asks for an existing folder; empty when the user cancels. Tests replace it.
using FolderFunction = QString (*)(QWidget* parent, const QString& caption, const QString& suggested);
extern FolderFunction AskFolder;

/// Runs one event handler; a failure ends it there and is shown in an error
/// box. Nothing is rolled back.
template <class Handler>
void Dispatch(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  } catch (...) {
    ShowError(QStringLiteral("Unknown error"));
  }
}

class Application : public QApplication {
public:
  Application(int& argc, char** argv);
};

}  // namespace window
