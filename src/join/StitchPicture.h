#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/picture/PictureRows.h"

namespace jx {

// Opens a picture's rows; called again whenever the analysis must read the picture once more.
using OpenRowsFunction = std::function<std::unique_ptr<platform::PictureRows>()>;

// Lines of a picture: rows when pictures scroll up and down, columns when they scroll sideways.
// Eight brightness means along each line make its 64-bit signature (one byte each), so lines
// that differ only by the noise of lossy compression keep signatures within a few levels.
inline constexpr int kSignatureSegments = 8;

// One picture as the stitching analysis sees it: a signature and a "plain" flag per line (a
// line of one colour, give or take compression noise), and its pixels while they are small
// enough to keep. The pixels of a larger picture are read again, row by row, for each
// comparison, so memory then holds a few rows and the per-line values only.
class StitchPicture {
 public:
  // Reads the picture once. Its pixels are kept when they take at most `holdLimit` bytes.
  // Raises what `open` and the rows raise.
  StitchPicture(OpenRowsFunction open, bool vertical, std::size_t holdLimit);

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  bool Vertical() const { return vertical_; }
  bool Held() const { return !pixels_.empty(); }
  // The number of lines and the pixels in each.
  std::int32_t Lines() const { return vertical_ ? height_ : width_; }
  std::int32_t LineLength() const { return vertical_ ? width_ : height_; }
  std::uint64_t Signature(std::int32_t line) const {
    return signatures_[static_cast<std::size_t>(line)];
  }
  bool Plain(std::int32_t line) const { return plain_[static_cast<std::size_t>(line)] != 0; }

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
  std::vector<std::uint64_t> signatures_;
  std::vector<std::uint8_t> plain_;
  std::vector<std::uint8_t> pixels_;  // rows top first, width * 3 bytes each, when held
  // Running sums down each column while the rows go by (sideways scrolling only).
  std::vector<std::uint64_t> columnSegment_[kSignatureSegments];
  std::vector<std::uint64_t> columnSum_;
  std::vector<std::uint64_t> columnSquares_;
};

// Whether two line signatures differ by at most `tolerance` levels in every segment. Eight
// means over many pixels each: JPEG at quality 75 moves them by a level or two, a line of other
// content by far more in at least one segment.
inline constexpr int kSignatureTolerance = 6;
bool SignaturesClose(std::uint64_t a, std::uint64_t b, int tolerance = kSignatureTolerance);

// The root-mean-square difference per byte between line a0 + i of `a` and line b0 + i of `b`, for
// i in [0, count). Lines of rows stop after the first line whose difference passes `stopAbove`
// (the result is then shorter); columns are all measured in one pass over the rows. The lines
// must have the same length.
std::vector<float> LineErrors(const StitchPicture& a, const StitchPicture& b, std::int32_t a0,
                              std::int32_t b0, std::int32_t count, float stopAbove);

}  // namespace jx
