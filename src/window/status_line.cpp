/*
 * Paints a label's text on one line, cut on the right when too wide. Painting and tool tip both
 * rely on ShownText, worked out anew from the current width and font.
 */
#include "window/status_line.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace window {

namespace {

constexpr int Margin = 3;  // between the frame and the text

}  // namespace

QString StatusLine::ShownText() const {
  // Must leave the same margins as the rectangle in paintEvent, or the cut would not match the
  // space.
  const int room = contentsRect().width() - 2 * Margin;
  return fontMetrics().elidedText(text(), Qt::ElideRight, room);
}

bool StatusLine::Elided() const { return ShownText() != text(); }

void StatusLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  drawFrame(&p);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(contentsRect().adjusted(Margin, 0, -Margin, 0), Qt::AlignLeft | Qt::AlignVCenter, ShownText());
}

bool StatusLine::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (Elided()) QToolTip::showText(help->globalPos(), text(), this);
    else QToolTip::hideText();
    return true;
  }
  return QLabel::event(event);
}

}  // namespace window
