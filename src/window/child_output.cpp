/*
 * Cuts a byte stream into lines, holding an unfinished one in partial_ until its line break or
 * Finish() comes, and keeps the last maxLines_ of them.
 */
#include "window/child_output.h"

#include <cstdio>

namespace window {

OutputTail::OutputTail(int maxLines) : maxLines_(maxLines) {}

void OutputTail::Add(const QByteArray& chunk) {
  if (Forward && !chunk.isEmpty()) {
    std::fwrite(chunk.constData(), 1, size_t(chunk.size()), stderr);
    std::fflush(stderr);
  }
  // Chunks "ab" and "c\nd" give the line "abc" and leave "d" waiting. Decoding whole lines keeps a
  // multibyte character split between chunks intact.
  partial_ += chunk;
  qsizetype start = 0;
  for (qsizetype end; (end = partial_.indexOf('\n', start)) >= 0; start = end + 1)
    Take(partial_.mid(start, end - start));
  partial_.remove(0, start);
}

void OutputTail::Finish() {
  if (!partial_.isEmpty()) Take(partial_);
  partial_.clear();
}

void OutputTail::Clear() {
  partial_.clear();
  lines_.clear();
}

void OutputTail::Take(const QByteArray& bytes) {
  QString line = QString::fromLocal8Bit(bytes);
  while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
  // Asked before the blank test, so Sort sees blank lines too.
  if (Sort && !Sort(line)) return;
  if (line.isEmpty()) return;
  lines_ << line;
  while (lines_.size() > maxLines_) lines_.removeFirst();
}

QString OutputTail::Text() const { return lines_.join('\n'); }

}  // namespace window
