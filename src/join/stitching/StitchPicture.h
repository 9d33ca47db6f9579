#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rows/PictureRows.h"

namespace jx {

// Opens a picture's rows; called again whenever the analysis must read the picture once more.
using OpenRowsFunction = std::function<std::unique_ptr<platform::PictureRows>()>;

// Lines of a picture: rows when pictures scroll up and down, columns when they scroll sideways.
// Each line is cut into this many segments along its length; a segment's brightness mean (one
// byte) makes the line's profile, so that lines differing only by the noise of lossy
// compression keep profiles within a few levels, and a strip at either end of the lines (a
// scrollbar) can be left out of the comparisons by leaving out its segments.
inline constexpr int kStitchSegments = 16;

// How far from either end of the lines crossings are counted: strips that change while the
// page scrolls are looked for no further in.
std::int32_t EdgeReach(std::int32_t length);

// Where segment `s` of a line of `length` pixels starts (s = kStitchSegments: its end).
std::int32_t StitchSegmentStart(std::int32_t s, std::int32_t length);

// One picture as the stitching analysis sees it: a profile per line and which of its segments
// are plain (one colour, give or take compression noise); per position along the lines, how
// often the picture changes from one line to the next (a scrollbar's track and thumb change
// rarely, text often); and its pixels while they are small enough to keep. The pixels of a
// larger picture are read again, row by row, for each comparison, so memory then holds a few
// rows and the per-line values only.
class StitchPicture {
 public:
  // Reads the picture once. Its pixels are kept when they take at most `holdLimit` bytes.
  // Raises what `open` and the rows raise.
  StitchPicture(OpenRowsFunction open, bool vertical, std::size_t holdLimit);
  // The same from `rows` that `open` has just given.
  StitchPicture(OpenRowsFunction open, std::unique_ptr<platform::PictureRows> rows, bool vertical,
                std::size_t holdLimit);

  // The bytes a picture of width x height takes while it is measured and compared: its pixels
  // when they are kept, else the rows decoded at a time.
  static std::size_t MemoryFor(std::int32_t width, std::int32_t height, std::size_t holdLimit);

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  bool Vertical() const { return vertical_; }
  bool Held() const { return !pixels_.empty(); }
  // The number of lines and the pixels in each.
  std::int32_t Lines() const { return vertical_ ? height_ : width_; }
  std::int32_t LineLength() const { return vertical_ ? width_ : height_; }
  // kStitchSegments brightness means (0 to 255) of a line.
  const std::uint8_t* Profile(std::int32_t line) const {
    return profiles_.data() + static_cast<std::size_t>(line) * kStitchSegments;
  }
  // Bit s: segment s of the line is plain.
  std::uint32_t PlainSegments(std::int32_t line) const {
    return plain_[static_cast<std::size_t>(line)];
  }
  // Bit s: segment s of the line differs clearly from the same segment of the line before (the
  // first line differs everywhere).
  std::uint32_t Steps(std::int32_t line) const { return steps_[static_cast<std::size_t>(line)]; }
  // How many times the pixel at `position` along the lines changes clearly from one line to
  // the next; counted within EdgeReach of the ends only, 0 elsewhere.
  std::uint32_t Crossings(std::int32_t position) const {
    return crossings_[static_cast<std::size_t>(position)];
  }

  // The picture's rows from `first` on, one at a time, from memory or from the file.
  class Cursor {
   public:
    Cursor(const StitchPicture& picture, std::int32_t first);
    const std::uint8_t* Next();

   private:
    const StitchPicture& picture_;
    std::unique_ptr<platform::PictureRows> rows_;
    std::vector<std::uint8_t> row_;
    std::int32_t next_;
  };
  Cursor RowsFrom(std::int32_t first) const { return Cursor(*this, first); }

 private:
  // Rows measured in order: they are the lines after those measured so far.
  void MeasureRows(const std::uint8_t* const* rows, std::int32_t count);
  void MeasureColumns(const std::uint8_t* const* rows, std::int32_t first, std::int32_t count);
  void FinishColumns();

  OpenRowsFunction open_;
  bool vertical_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<std::uint8_t> profiles_;
  std::vector<std::uint32_t> plain_;
  std::vector<std::uint32_t> steps_;
  std::vector<std::uint32_t> crossings_;
  std::vector<std::uint8_t> pixels_;       // rows top first, width * 3 bytes each, when held
  std::vector<std::uint16_t> previous_;    // the last row's brightness (rows only)
  std::vector<std::uint16_t> brightness_;  // this row's
  // Running sums down each column while the rows go by (sideways scrolling only): per column,
  // kStitchSegments sums and sums of squares.
  std::vector<std::uint64_t> columnSums_;
  std::vector<std::uint64_t> columnSquares_;
  std::vector<std::uint64_t> columnSteps_;  // squared differences to the column before
};

// The part of each line that two pictures compare: positions [from, to) along it, and the
// segments that lie wholly inside, [firstSegment, endSegment).
struct LineSpan {
  std::int32_t from = 0;
  std::int32_t to = 0;
  int firstSegment = 0;
  int endSegment = kStitchSegments;
};

// The root-mean-square difference per byte between line a0 + i of `a` and line b0 + i of `b`
// over `span`, for i in [0, count); a line in which one segment alone differs by more than
// `segmentLimit` (a few changed characters in a long line) gets infinity. The lines must have
// the same length.
std::vector<float> LineErrors(const StitchPicture& a, const StitchPicture& b, std::int32_t a0,
                              std::int32_t b0, std::int32_t count, const LineSpan& span,
                              float segmentLimit);

// The same lines compared for a shade: the root-mean-square difference per byte left between
// line b0 + i of `b` and line a0 + i of `a` scaled and offset as fits them best. A line darkened
// by a bar's shadow or faded towards the background gets about the noise of compression; a
// line of other content gets about its difference.
std::vector<float> ShadeErrors(const StitchPicture& a, const StitchPicture& b, std::int32_t a0,
                               std::int32_t b0, std::int32_t count, const LineSpan& span);

}  // namespace jx
