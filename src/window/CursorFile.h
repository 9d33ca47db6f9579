#pragma once
#include <QCursor>
#include <string>

namespace jx::window {

// A pointer image from a cursor (.cur) or icon (.ico) file: a cursor keeps the hot spot the
// file gives; an icon's hot spot is its centre. Raises 53 for a missing file and 481
// "Invalid picture" for one that holds no readable image.
QCursor LoadCursorFile(const std::string& path);

}  // namespace jx::window
