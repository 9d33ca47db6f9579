/*
 * Reduces a picture to one signature and one plain flag per line, then compares chosen lines of
 * two pictures pixel by pixel. The constructor streams the rows once: row lines are finished as
 * they pass, while column lines gather sums that FinishColumns turns into the same values at the
 * end. LineErrors later walks both pictures through cursors, which read kept pixels or open the
 * picture again. Signatures are the cheap first test, and the pixel differences settle what they
 * let through.
 */
#include "join/StitchPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/core/RuntimeError.h"

namespace jx {

namespace {

// Rows decoded at a time while a picture is measured: this many, in at most kChunkBytes (one row
// at least).
constexpr std::int32_t kChunkRows = 16;
constexpr std::size_t kChunkBytes = std::size_t{4} << 20;

// A line whose brightness (blue + 2 green + red, 0 to 1020) varies by no more than this
// standard deviation is plain: six levels of 255, which the ringing of JPEG at quality 75 next
// to text stays within, while a line through text varies by twenty levels and more.
constexpr double kPlainDeviation = 24.0;

// Where segment s of a line of `length` pixels starts.
std::int64_t SegmentStart(std::int64_t s, std::int64_t length) {
  // Rounds s * length / 8 up, so neighbouring segments meet without gap or overlap. Ten pixels
  // give the starts 0, 2, 3, 4, 5, 7, 8, 9 and the end 10; a line shorter than eight pixels leaves
  // some segments empty.
  return (s * length + kSignatureSegments - 1) / kSignatureSegments;
}

inline std::uint32_t Brightness(const std::uint8_t* p) {
  return p[0] + 2u * p[1] + p[2];
}

bool IsPlain(std::uint64_t sum, std::uint64_t squares, std::int64_t count) {
  // Mean of the squares less the square of the mean, held against the squared limit to spare a
  // root. Half the pixels at 500 and half at 540 give 400, within 576, so plain; 500 and 560 give
  // 900, not plain. The count must be above zero, which the constructor's size check ensures.
  const double n = static_cast<double>(count);
  const double mean = static_cast<double>(sum) / n;
  const double variance = static_cast<double>(squares) / n - mean * mean;
  return variance <= kPlainDeviation * kPlainDeviation;
}

// A segment's mean brightness on the 0 to 255 scale, rounded; 0 for an empty segment.
std::uint64_t SegmentByte(std::uint64_t sum, std::int64_t count) {
  if (count <= 0) return 0;
  // Brightness is four times the byte scale, hence the 4; adding n / 2 rounds. Three pixels
  // summing to 1000 give 1006 / 12 = 83. Full white gives 255, so a segment cannot spill into the
  // next byte of the signature.
  const std::uint64_t n = static_cast<std::uint64_t>(count) * 4;
  return (sum + n / 2) / n;
}

}  // namespace

bool SignaturesClose(std::uint64_t a, std::uint64_t b, int tolerance) {
  // One segment too far apart rejects the pair: at tolerance 6, means of 100 and 106 pass, 100 and
  // 107 do not.
  for (int s = 0; s < kSignatureSegments; ++s) {
    const int da = static_cast<int>((a >> (8 * s)) & 0xFF);
    const int db = static_cast<int>((b >> (8 * s)) & 0xFF);
    if (std::abs(da - db) > tolerance) return false;
  }
  return true;
}

StitchPicture::StitchPicture(OpenRowsFunction open, bool vertical, std::size_t holdLimit)
    : open_(std::move(open)), vertical_(vertical) {
  std::unique_ptr<platform::PictureRows> rows = open_();
  width_ = rows->Info().width;
  height_ = rows->Info().height;
  if (width_ <= 0 || height_ <= 0) Raise(err::kInvalidPicture);
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
  // Multiplied in 64 bits, so a large picture cannot wrap round to a small size and be kept by
  // mistake.
  const bool hold =
      static_cast<std::uint64_t>(rowBytes) * static_cast<std::uint64_t>(height_) <= holdLimit;
  // Memory follows what the file gives, not what its header says: the per-line values grow as
  // lines are measured, and the columns' sums are made once the first rows have been decoded.
  const auto chunkRows = static_cast<std::int32_t>(std::clamp<std::size_t>(
      kChunkBytes / rowBytes, 1, static_cast<std::size_t>(std::min(kChunkRows, height_))));
  std::vector<std::uint8_t> chunk;
  if (hold) {
    pixels_.resize(rowBytes * static_cast<std::size_t>(height_));
  } else {
    chunk.resize(rowBytes * static_cast<std::size_t>(chunkRows));
  }
  std::uint8_t* pointers[kChunkRows];
  for (std::int32_t y = 0; y < height_; y += chunkRows) {
    const std::int32_t count = std::min(chunkRows, height_ - y);
    for (std::int32_t i = 0; i < count; ++i) {
      // Kept rows are decoded straight into their final place; otherwise each pass overwrites the
      // same chunk, which is enough since the rows are measured before the next read.
      pointers[i] = hold ? pixels_.data() + rowBytes * static_cast<std::size_t>(y + i)
                         : chunk.data() + rowBytes * static_cast<std::size_t>(i);
    }
    rows->Read(pointers, count);
    if (vertical_) {
      MeasureRows(pointers, count);
    } else {
      if (y == 0) {
        for (auto& segment : columnSegment_) segment.assign(static_cast<std::size_t>(width_), 0);
        columnSum_.assign(static_cast<std::size_t>(width_), 0);
        columnSquares_.assign(static_cast<std::size_t>(width_), 0);
      }
      MeasureColumns(pointers, y, count);
    }
  }
  if (!vertical_) FinishColumns();
}

void StitchPicture::MeasureRows(const std::uint8_t* const* rows, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* row = rows[i];
    std::uint64_t signature = 0;
    std::uint64_t sum = 0;
    std::uint64_t squares = 0;
    for (int s = 0; s < kSignatureSegments; ++s) {
      const std::int64_t begin = SegmentStart(s, width_);
      const std::int64_t end = SegmentStart(s + 1, width_);
      std::uint64_t segment = 0;
      std::uint64_t segmentSquares = 0;
      for (std::int64_t x = begin; x < end; ++x) {
        const std::uint32_t v = Brightness(row + 3 * x);
        segment += v;
        // At most 1020 * 1020 = 1,040,400, so the product fits 32 bits; the totals need 64.
        segmentSquares += v * v;
      }
      sum += segment;
      squares += segmentSquares;
      signature |= SegmentByte(segment, end - begin) << (8 * s);
    }
    signatures_.push_back(signature);
    plain_.push_back(IsPlain(sum, squares, width_) ? 1 : 0);
  }
}

void StitchPicture::MeasureColumns(const std::uint8_t* const* rows, std::int32_t first,
                                   std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int64_t y = first + i;
    // The rounded-down inverse of SegmentStart: in a height of 10, row 1 falls in segment 0 and
    // row 2 in segment 1, which starts at 2. FinishColumns divides by row counts taken from
    // SegmentStart, so the two formulas must agree.
    const std::size_t s = static_cast<std::size_t>(y * kSignatureSegments / height_);
    const std::uint8_t* row = rows[i];
    std::uint64_t* segment = columnSegment_[s].data();
    std::uint64_t* sum = columnSum_.data();
    std::uint64_t* squares = columnSquares_.data();
    for (std::int32_t x = 0; x < width_; ++x) {
      const std::uint32_t v = Brightness(row + 3 * static_cast<std::size_t>(x));
      segment[x] += v;
      sum[x] += v;
      squares[x] += v * v;
    }
  }
}

void StitchPicture::FinishColumns() {
  signatures_.assign(static_cast<std::size_t>(width_), 0);
  plain_.assign(static_cast<std::size_t>(width_), 0);
  for (std::int32_t x = 0; x < width_; ++x) {
    const auto column = static_cast<std::size_t>(x);
    std::uint64_t signature = 0;
    for (int s = 0; s < kSignatureSegments; ++s) {
      const std::int64_t rows = SegmentStart(s + 1, height_) - SegmentStart(s, height_);
      signature |= SegmentByte(columnSegment_[s][column], rows) << (8 * s);
    }
    signatures_[column] = signature;
    plain_[column] = IsPlain(columnSum_[column], columnSquares_[column], height_) ? 1 : 0;
  }
  // Swapping with an empty vector gives the memory back, which clear() would not; the sums have no
  // use once the signatures exist.
  for (auto& segment : columnSegment_) std::vector<std::uint64_t>().swap(segment);
  std::vector<std::uint64_t>().swap(columnSum_);
  std::vector<std::uint64_t>().swap(columnSquares_);
}

StitchPicture::Cursor::Cursor(const StitchPicture& picture, std::int32_t first)
    : picture_(picture), next_(first) {
  // A start equal to the height is accepted: such a cursor is already at its end, and only Next
  // raises.
  if (first < 0 || first > picture.height_) Raise(err::kInvalidCall);
  if (picture.Held()) return;
  rows_ = picture.open_();
  const auto& info = rows_->Info();
  // The file may have changed since it was measured.
  if (info.width != picture.width_ || info.height != picture.height_) {
    Raise(err::kInvalidPicture);
  }
  row_.resize(static_cast<std::size_t>(picture.width_) * 3);
  std::uint8_t* row = row_.data();
  // Rows come in order from the top, so the ones before the start are decoded and dropped; a late
  // start costs nearly a full read.
  for (std::int32_t y = 0; y < first; ++y) rows_->Read(&row, 1);
}

const std::uint8_t* StitchPicture::Cursor::Next() {
  if (next_ >= picture_.height_) Raise(err::kInvalidCall);
  const std::size_t rowBytes = static_cast<std::size_t>(picture_.width_) * 3;
  // A pointer into kept pixels lasts as long as the picture, but the one returned below is
  // overwritten by the following Next, so callers must finish with a row before asking for
  // another.
  if (picture_.Held())
    return picture_.pixels_.data() + rowBytes * static_cast<std::size_t>(next_++);
  std::uint8_t* row = row_.data();
  rows_->Read(&row, 1);
  ++next_;
  return row;
}

namespace {

// Squared differences: a few pixels of other content stand out against the many small
// differences that compression leaves everywhere.
std::uint64_t SquaredDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t d = static_cast<std::int32_t>(a[i]) - static_cast<std::int32_t>(b[i]);
    sum += static_cast<std::uint32_t>(d * d);
  }
  return sum;
}

// If 30 of 300 bytes differ by 20, the sum is 12,000 and the result about 6.3, where a plain
// average would show only 2.
float RootMean(std::uint64_t sum, double count) {
  return static_cast<float>(std::sqrt(static_cast<double>(sum) / count));
}

}  // namespace

std::vector<float> LineErrors(const StitchPicture& a, const StitchPicture& b, std::int32_t a0,
                              std::int32_t b0, std::int32_t count, float stopAbove) {
  std::vector<float> errors;
  if (count <= 0) return errors;
  // Subtracting count from the number of lines, rather than adding it to the start, keeps the
  // range check from overflowing.
  const bool fits = a.LineLength() == b.LineLength() && a0 >= 0 && b0 >= 0 &&
                    a0 <= a.Lines() - count && b0 <= b.Lines() - count;
  if (!fits || a.Vertical() != b.Vertical()) Raise(err::kInvalidCall);
  if (a.Vertical()) {
    const std::size_t bytes = static_cast<std::size_t>(a.Width()) * 3;
    auto ra = a.RowsFrom(a0);
    auto rb = b.RowsFrom(b0);
    errors.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
      const float error =
          RootMean(SquaredDifference(ra.Next(), rb.Next(), bytes), static_cast<double>(bytes));
      errors.push_back(error);
      if (error > stopAbove) break;
    }
    return errors;
  }
  // A column's difference is known only after the last row, so every row is read from the top and
  // stopAbove plays no part here.
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(count), 0);
  auto ra = a.RowsFrom(0);
  auto rb = b.RowsFrom(0);
  for (std::int32_t y = 0; y < a.Height(); ++y) {
    const std::uint8_t* pa = ra.Next() + 3 * static_cast<std::size_t>(a0);
    const std::uint8_t* pb = rb.Next() + 3 * static_cast<std::size_t>(b0);
    for (std::int32_t i = 0; i < count; ++i) {
      sums[static_cast<std::size_t>(i)] += SquaredDifference(pa + 3 * i, pb + 3 * i, 3);
    }
  }
  // Each column holds three bytes per row, so the divisor matches the per-byte scale of the row
  // branch and the same tolerances serve both directions.
  const double bytes = 3.0 * a.Height();
  errors.reserve(sums.size());
  for (const std::uint64_t sum : sums) {
    errors.push_back(RootMean(sum, bytes));
  }
  return errors;
}

}  // namespace jx
