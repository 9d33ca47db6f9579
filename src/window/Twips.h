#pragma once
#include <QRect>

#include "platform/core/RuntimeError.h"

namespace jx::window {

// The window is laid out in twips, 15 to a pixel at 96 dots per inch.
inline int TwipsToPixels(int twips) {
  return RoundHalfEven(twips / 15.0);
}

inline QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
               TwipsToPixels(height));
}

}  // namespace jx::window
