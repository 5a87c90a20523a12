/*
 * Puts the window's error box, question and file pickers behind function pointers that start at
 * the standard Qt dialogs, so a caller gets its answer from whatever function is assigned at that
 * moment. ShowError completes the message and goes through the ShowErrorBox pointer too.
 */
#include "window/application.h"

#include <QFileDialog>
#include <QMessageBox>
#include <exception>

namespace window {

// The ellipsis needs its own test because its code lies above that of '.', while ')' lies below
// it, so "failed (exit code 1)" stays as it is.
QString WithFullStop(const QString& message) {
  // An ellipsis ends a sentence already.
  if (!message.isEmpty() && message.back() > QChar('.') && message.back() != QChar(0x2026))
    return message + QChar('.');
  return message;
}

void StandardErrorBox(const QString& title, const QString& message) {
  // Over the window, also when it has not been activated yet.
  QWidget* parent = QApplication::activeWindow();
  // Without an active window the first visible one that is not a message box becomes the parent;
  // if there is none, the box opens without a parent.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (!parent && w->isVisible() && !qobject_cast<QMessageBox*>(w)) parent = w;
  QMessageBox box(QMessageBox::Critical, title, message, QMessageBox::Ok, parent);
  box.exec();
}

ErrorBoxFunction ShowErrorBox = StandardErrorBox;

void ShowError(const QString& message) {
  ShowErrorBox(QCoreApplication::applicationName(), WithFullStop(message));
}

namespace {

QString StandardSaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                             const QString& filter) {
  return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

QString StandardFolder(QWidget* parent, const QString& caption, const QString& suggested) {
  return QFileDialog::getExistingDirectory(parent, caption, suggested);
}

bool StandardQuestion(QWidget* parent, const QString& title, const QString& question) {
  return QMessageBox::question(parent, title, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

}  // namespace

QuestionFunction AskYesNo = StandardQuestion;
SaveFileFunction AskSaveFileName = StandardSaveFileName;
FolderFunction AskFolder = StandardFolder;

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

}  // namespace window
