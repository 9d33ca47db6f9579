/*
 * Draws the button in the style's own look with the caption taken out, then writes the caption
 * itself, centred and wrapped.
 */
#include "window/FormButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace jx::window {

void FormButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString caption = option.text;
  // Left in the option, the caption would be drawn by the style too, beneath the wrapped one.
  option.text.clear();
  painter.drawControl(QStyle::CE_PushButton, option);
  const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, caption);
}

}  // namespace jx::window
