#pragma once
#include <vector>

namespace jx::preview {

// A rectangle on the screen or on the preview's canvas: its top left corner and its size.
struct Box {
  double x = 0, y = 0, width = 0, height = 0;
  double Right() const { return x + width; }
  double Bottom() const { return y + height; }
  // Sharing more than an edge.
  bool Overlaps(const Box& other) const {
    return x < other.Right() && other.x < Right() && y < other.Bottom() && other.y < Bottom();
  }
  bool Contains(const Box& inner) const {
    return inner.x >= x && inner.y >= y && inner.Right() <= Right() && inner.Bottom() <= Bottom();
  }
  bool operator==(const Box&) const = default;
};

// A label wanted beside the mark at (x, y), `width` × `height` large.
struct LabelWish {
  double x = 0, y = 0;
  double width = 0, height = 0;
};

// Where each label goes, in order: beside its mark when there it stays inside `bounds` and
// clear of every picture and every label placed before it; else in the column starting at
// `asideX` (beside the drawing, clear of the pictures), at its mark's height or the first free
// place below. No two labels overlap; a label in the column never covers a picture.
std::vector<Box> PlaceLabels(const std::vector<LabelWish>& wishes, const std::vector<Box>& pictures,
                             const Box& bounds, double asideX);

// Where the preview window goes, frame included, given the screen's free area and the main
// window's frame: beside the main window on the side with room for its wanted size (the right
// first); when neither side holds it, shrunk to the wider side if that holds `least`; else
// below or above the main window where that holds `least`; only when no side has room, over
// the main window at the screen's edge on its wider side, no wider than that side or `least`.
// Always wholly on the screen, never larger than it.
struct PreviewPlace {
  Box wanted;  // only the size counts
  Box least;   // only the size counts: the smallest preview still of use
  double gap = 8;
};
Box PlacePreviewWindow(const Box& screen, const Box& main, const PreviewPlace& place);

}  // namespace jx::preview
