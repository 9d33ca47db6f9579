/*
 * Pure geometry on boxes: neither function keeps state, so they can be called in any order. Labels
 * are placed greedily, each result becoming an obstacle for the labels after it, so the order of
 * the wishes decides who gets the better spot. The window is placed by measuring the room on the
 * four sides of the main window, taking the first case that fits and clamping the result to the
 * screen.
 */
#include "preview/PreviewLayout.h"

#include <algorithm>

namespace jx::preview {

namespace {

bool Clear(const Box& box, const std::vector<Box>& others) {
  return std::none_of(others.begin(), others.end(),
                      [&](const Box& other) { return box.Overlaps(other); });
}

}  // namespace

std::vector<Box> PlaceLabels(const std::vector<LabelWish>& wishes, const std::vector<Box>& pictures,
                             const Box& bounds, double asideX) {
  constexpr double kOffset = 3;
  std::vector<Box> placed;
  placed.reserve(wishes.size());
  for (const LabelWish& wish : wishes) {
    // Below right of the mark, then above right, below left, above left.
    const Box tries[] = {
        {wish.x + kOffset, wish.y + kOffset, wish.width, wish.height},
        {wish.x + kOffset, wish.y - kOffset - wish.height, wish.width, wish.height},
        {wish.x - kOffset - wish.width, wish.y + kOffset, wish.width, wish.height},
        {wish.x - kOffset - wish.width, wish.y - kOffset - wish.height, wish.width, wish.height},
    };
    const Box* chosen = nullptr;
    for (const Box& at : tries) {
      if (bounds.Contains(at) && Clear(at, pictures) && Clear(at, placed)) {
        chosen = &at;
        break;
      }
    }
    if (chosen != nullptr) {
      placed.push_back(*chosen);
      continue;
    }
    // The column beside the drawing: pushed down past each label in the way until clear.
    Box label{asideX, std::max(bounds.y, wish.y - wish.height / 2), wish.width, wish.height};
    // A push past one box can land on another already checked, so both lists are scanned again
    // until a pass moves nothing. It ends because y only grows. With a label 12 high at y 10, one
    // placed down to 20 sends it to 21, and a picture from 30 to 50 then sends it to 51.
    for (bool moved = true; moved;) {
      moved = false;
      for (const Box& other : placed) {
        if (!label.Overlaps(other)) continue;
        label.y = other.Bottom() + 1;
        moved = true;
      }
      for (const Box& picture : pictures) {
        if (!label.Overlaps(picture)) continue;
        label.y = picture.Bottom() + 1;
        moved = true;
      }
    }
    placed.push_back(label);
  }
  return placed;
}

Box PlacePreviewWindow(const Box& screen, const Box& main, const PreviewPlace& place) {
  const double width = std::min(place.wanted.width, screen.width);
  const double height = std::min(place.wanted.height, screen.height);
  // Capped by the wanted size, so a minimum larger than that cannot rule out a side that would
  // hold the whole window.
  const double leastWidth = std::min(place.least.width, width);
  const double leastHeight = std::min(place.least.height, height);
  const double right = screen.Right() - (main.Right() + place.gap);
  const double left = main.x - place.gap - screen.x;
  const double below = screen.Bottom() - (main.Bottom() + place.gap);
  const double above = main.y - place.gap - screen.y;
  const auto clampX = [&](double x, double w) {
    return std::clamp(x, screen.x, screen.Right() - w);
  };
  const auto clampY = [&](double y, double h) {
    return std::clamp(y, screen.y, screen.Bottom() - h);
  };

  Box box;
  const auto beside = [&](bool onRight, double w) {
    box.width = w;
    box.height = height;
    box.x = onRight ? main.Right() + place.gap : main.x - place.gap - w;
    box.y = clampY(main.y, height);
  };
  if (right >= width) {
    beside(true, width);
  } else if (left >= width) {
    beside(false, width);
  } else if (std::max(right, left) >= leastWidth) {
    // On a screen 1000 wide with the main window from 200 to 600 and a gap of 8, right is 392 and
    // left 192. A wanted width of 500 with a least of 300 gives 392 at x 608.
    beside(right >= left, std::max(right, left));
  } else if (std::max(below, above) >= leastHeight) {
    const bool under = below >= above;
    box.width = width;
    box.height = std::min(height, std::max(below, above));
    box.x = clampX(main.x, width);
    box.y = under ? main.Bottom() + place.gap : main.y - place.gap - box.height;
  } else {
    // No side has room: at the edge of the screen with more room, over as little of the main
    // window as a preview still of use needs.
    const bool onRight = right >= left;
    // Both sides are narrower than leastWidth here, so this comes to leastWidth.
    const double w = std::min(width, std::max({leastWidth, right, left}));
    box = Box{onRight ? screen.Right() - w : screen.x, clampY(main.y, height), w, height};
  }
  // Needed when the main window itself lies partly off the screen.
  box.x = clampX(box.x, box.width);
  box.y = clampY(box.y, box.height);
  return box;
}

}  // namespace jx::preview
