// What a child program writes on its error output: passed on to ours as it
// arrives, so a terminal still shows it, while the last lines are kept for
// the error box that reports the program's failure in its own words.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace window {

class OutputTail {
public:
  /// Keeps at most `maxLines` lines.
  explicit OutputTail(int maxLines = 8);

  /// Takes a chunk as it arrives: forwards it to our stderr when Forward is
  /// set, and hands every completed line to Sort. A line Sort returns false
  /// for is not kept (progress lines, say).
  void Add(const QByteArray& chunk);
  /// Ends a last line that came without a line break.
  void Finish();
  /// Forgets everything, for the next run.
  void Clear();

  /// The kept lines, oldest first, joined by line breaks; blank lines and
  /// trailing blanks dropped.
  QString Text() const;

  bool Forward = true;
  std::function<bool(const QString& line)> Sort;

private:
  void Take(const QByteArray& line);

  int maxLines_;
  QByteArray partial_;
  QStringList lines_;
};

}  // namespace window
