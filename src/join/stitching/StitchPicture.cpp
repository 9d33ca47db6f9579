#include "join/stitching/StitchPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/core/RuntimeError.h"

namespace jx {

namespace {

// Rows decoded at a time while a picture is measured: this many, in at most kChunkBytes (one row
// at least).
constexpr std::int32_t kChunkRows = 16;
constexpr std::size_t kChunkBytes = std::size_t{4} << 20;

// A segment whose brightness (blue + 2 green + red, 0 to 1020) varies by no more than this
// standard deviation is plain: twelve levels of 255, which the ringing of JPEG at quality 75
// between dense lines of text stays within, while a single dark mark among 25 light pixels
// already varies by forty levels.
constexpr double kPlainDeviation = 48.0;

// A change of brightness between neighbouring lines larger than this (eight levels of 255) is
// an edge in the picture, not compression noise.
constexpr std::int32_t kCrossingStep = 32;

// A segment of a line differs from the same segment of the line before when their brightness
// differs by more than this root-mean-square (twenty levels of 255): a row of text against the
// next one, not the inside of a box or the ringing of JPEG.
constexpr double kStepDifference = 80.0;

// Two lines whose pixels correlate at least this well are one line shaded or faded.
constexpr double kShadeCorrelation = 0.9;
// The variance per byte up to which a line is one colour for that comparison (four levels).
constexpr double kShadeFlat = 16.0;

bool Differs(std::uint64_t squares, std::int64_t count) {
  return count > 0 && static_cast<double>(squares) >
                          kStepDifference * kStepDifference * static_cast<double>(count);
}

inline std::uint32_t Brightness(const std::uint8_t* p) {
  return p[0] + 2u * p[1] + p[2];
}

bool IsPlain(std::uint64_t sum, std::uint64_t squares, std::int64_t count) {
  if (count <= 0) return true;
  const double n = static_cast<double>(count);
  const double mean = static_cast<double>(sum) / n;
  const double variance = static_cast<double>(squares) / n - mean * mean;
  return variance <= kPlainDeviation * kPlainDeviation;
}

// A segment's mean brightness on the 0 to 255 scale, rounded; 0 for an empty segment.
std::uint8_t SegmentByte(std::uint64_t sum, std::int64_t count) {
  if (count <= 0) return 0;
  const std::uint64_t n = static_cast<std::uint64_t>(count) * 4;
  return static_cast<std::uint8_t>((sum + n / 2) / n);
}

bool Crosses(std::uint32_t a, std::uint32_t b) {
  return std::abs(static_cast<std::int32_t>(a) - static_cast<std::int32_t>(b)) > kCrossingStep;
}

}  // namespace

std::int32_t EdgeReach(std::int32_t length) {
  return length / 8 + 1;
}

std::int32_t StitchSegmentStart(std::int32_t s, std::int32_t length) {
  return static_cast<std::int32_t>((static_cast<std::int64_t>(s) * length + kStitchSegments - 1) /
                                   kStitchSegments);
}

namespace {

bool Holds(std::int32_t width, std::int32_t height, std::size_t holdLimit) {
  return static_cast<std::uint64_t>(width) * 3 * static_cast<std::uint64_t>(height) <= holdLimit;
}

std::int32_t ChunkRows(std::int32_t width, std::int32_t height) {
  return static_cast<std::int32_t>(
      std::clamp<std::size_t>(kChunkBytes / (static_cast<std::size_t>(width) * 3), 1,
                              static_cast<std::size_t>(std::min(kChunkRows, height))));
}

}  // namespace

std::size_t StitchPicture::MemoryFor(std::int32_t width, std::int32_t height,
                                     std::size_t holdLimit) {
  if (width <= 0 || height <= 0) return 0;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  return rowBytes * static_cast<std::size_t>(
                        Holds(width, height, holdLimit) ? height : ChunkRows(width, height));
}

StitchPicture::StitchPicture(OpenRowsFunction open, bool vertical, std::size_t holdLimit)
    : StitchPicture(open, open(), vertical, holdLimit) {}

StitchPicture::StitchPicture(OpenRowsFunction open, std::unique_ptr<platform::PictureRows> rows,
                             bool vertical, std::size_t holdLimit)
    : open_(std::move(open)), vertical_(vertical) {
  if (!rows) Raise(err::kInvalidPicture);
  width_ = rows->Info().width;
  height_ = rows->Info().height;
  if (width_ <= 0 || height_ <= 0) Raise(err::kInvalidPicture);
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
  const bool hold = Holds(width_, height_, holdLimit);
  // Memory follows what the file gives, not what its header says: the per-line values grow as
  // lines are measured, and the columns' sums are made once the first rows have been decoded.
  const std::int32_t chunkRows = ChunkRows(width_, height_);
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
      pointers[i] = hold ? pixels_.data() + rowBytes * static_cast<std::size_t>(y + i)
                         : chunk.data() + rowBytes * static_cast<std::size_t>(i);
    }
    rows->Read(pointers, count);
    if (y == 0) {
      const auto w = static_cast<std::size_t>(width_);
      if (vertical_) {
        crossings_.assign(w, 0);
        previous_.assign(w, 0);
        brightness_.assign(w, 0);
      } else {
        columnSums_.assign(w * kStitchSegments, 0);
        columnSquares_.assign(w * kStitchSegments, 0);
        columnSteps_.assign(w * kStitchSegments, 0);
      }
    }
    if (vertical_) {
      MeasureRows(pointers, count);
    } else {
      MeasureColumns(pointers, y, count);
    }
  }
  if (vertical_) {
    std::vector<std::uint16_t>().swap(previous_);
    std::vector<std::uint16_t>().swap(brightness_);
  } else {
    FinishColumns();
  }
}

void StitchPicture::MeasureRows(const std::uint8_t* const* rows, std::int32_t count) {
  const auto w = static_cast<std::size_t>(width_);
  // Strips that change while the page scrolls are looked for near the edges only.
  const std::size_t edge = std::min(w, static_cast<std::size_t>(EdgeReach(width_)));
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* row = rows[i];
    for (std::size_t x = 0; x < w; ++x)
      brightness_[x] = static_cast<std::uint16_t>(Brightness(row + 3 * x));
    if (!profiles_.empty()) {
      for (std::size_t x = 0; x < edge; ++x) {
        crossings_[x] += Crosses(brightness_[x], previous_[x]) ? 1 : 0;
        const std::size_t mirror = w - 1 - x;
        if (mirror >= edge)
          crossings_[mirror] += Crosses(brightness_[mirror], previous_[mirror]) ? 1 : 0;
      }
    }
    const bool first = profiles_.empty();
    std::uint32_t plain = 0;
    std::uint32_t steps = 0;
    for (int s = 0; s < kStitchSegments; ++s) {
      const auto begin = static_cast<std::size_t>(StitchSegmentStart(s, width_));
      const auto end = static_cast<std::size_t>(StitchSegmentStart(s + 1, width_));
      std::uint64_t segment = 0;
      std::uint64_t squares = 0;
      std::uint64_t differences = 0;
      for (std::size_t x = begin; x < end; ++x) {
        const std::uint32_t v = brightness_[x];
        const std::int32_t d = static_cast<std::int32_t>(v) - previous_[x];
        segment += v;
        squares += v * v;
        differences += static_cast<std::uint32_t>(d * d);
      }
      const auto n = static_cast<std::int64_t>(end - begin);
      profiles_.push_back(SegmentByte(segment, n));
      if (IsPlain(segment, squares, n)) plain |= 1u << s;
      if (first || Differs(differences, n)) steps |= 1u << s;
    }
    plain_.push_back(plain);
    steps_.push_back(steps);
    brightness_.swap(previous_);
  }
}

void StitchPicture::MeasureColumns(const std::uint8_t* const* rows, std::int32_t first,
                                   std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int64_t y = first + i;
    const auto s = static_cast<std::size_t>(y * kStitchSegments / height_);
    const std::uint8_t* row = rows[i];
    std::uint64_t* sums = columnSums_.data() + s;
    std::uint64_t* squares = columnSquares_.data() + s;
    std::uint64_t* differences = columnSteps_.data() + s;
    const std::int64_t reach = EdgeReach(height_);
    const bool edge = y < reach || y >= height_ - reach;
    std::uint32_t crossings = 0;
    std::uint32_t previous = Brightness(row);
    for (std::int32_t x = 0; x < width_; ++x) {
      const std::uint32_t v = Brightness(row + 3 * static_cast<std::size_t>(x));
      const auto at = static_cast<std::size_t>(x) * kStitchSegments;
      const std::int32_t d = static_cast<std::int32_t>(v) - static_cast<std::int32_t>(previous);
      sums[at] += v;
      squares[at] += v * v;
      differences[at] += static_cast<std::uint32_t>(d * d);
      if (edge && Crosses(v, previous)) ++crossings;
      previous = v;
    }
    crossings_.push_back(crossings);
  }
}

void StitchPicture::FinishColumns() {
  const auto w = static_cast<std::size_t>(width_);
  profiles_.assign(w * kStitchSegments, 0);
  plain_.assign(w, 0);
  steps_.assign(w, 0);
  for (std::size_t x = 0; x < w; ++x) {
    std::uint32_t plain = 0;
    std::uint32_t steps = 0;
    for (int s = 0; s < kStitchSegments; ++s) {
      const std::int64_t rows = StitchSegmentStart(s + 1, height_) - StitchSegmentStart(s, height_);
      const std::size_t at = x * kStitchSegments + static_cast<std::size_t>(s);
      profiles_[at] = SegmentByte(columnSums_[at], rows);
      if (IsPlain(columnSums_[at], columnSquares_[at], rows)) plain |= 1u << s;
      if (x == 0 || Differs(columnSteps_[at], rows)) steps |= 1u << s;
    }
    plain_[x] = plain;
    steps_[x] = steps;
  }
  std::vector<std::uint64_t>().swap(columnSums_);
  std::vector<std::uint64_t>().swap(columnSquares_);
  std::vector<std::uint64_t>().swap(columnSteps_);
}

StitchPicture::Cursor::Cursor(const StitchPicture& picture, std::int32_t first)
    : picture_(picture), next_(first) {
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
  for (std::int32_t y = 0; y < first; ++y) rows_->Read(&row, 1);
}

const std::uint8_t* StitchPicture::Cursor::Next() {
  if (next_ >= picture_.height_) Raise(err::kInvalidCall);
  const std::size_t rowBytes = static_cast<std::size_t>(picture_.width_) * 3;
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

float RootMean(std::uint64_t sum, double count) {
  return static_cast<float>(std::sqrt(static_cast<double>(sum) / count));
}

}  // namespace

std::vector<float> LineErrors(const StitchPicture& a, const StitchPicture& b, std::int32_t a0,
                              std::int32_t b0, std::int32_t count, const LineSpan& span,
                              float segmentLimit) {
  std::vector<float> errors;
  if (count <= 0) return errors;
  const std::int32_t length = a.LineLength();
  const bool fits = length == b.LineLength() && a0 >= 0 && b0 >= 0 && a0 <= a.Lines() - count &&
                    b0 <= b.Lines() - count && span.from >= 0 && span.from < span.to &&
                    span.to <= length;
  if (!fits || a.Vertical() != b.Vertical()) Raise(err::kInvalidCall);
  // Each segment's part of the span; an empty part has to == from.
  std::int32_t from[kStitchSegments];
  std::int32_t to[kStitchSegments];
  for (int s = 0; s < kStitchSegments; ++s) {
    from[s] = std::max(StitchSegmentStart(s, length), span.from);
    to[s] = std::max(from[s], std::min(StitchSegmentStart(s + 1, length), span.to));
  }
  const double spanBytes = 3.0 * (span.to - span.from);
  const auto limit = static_cast<double>(segmentLimit);
  const auto tooFar = [&](std::uint64_t sum, std::int32_t pixels) {
    return pixels > 0 && static_cast<double>(sum) > limit * limit * 3.0 * pixels;
  };
  errors.reserve(static_cast<std::size_t>(count));
  if (a.Vertical()) {
    auto ra = a.RowsFrom(a0);
    auto rb = b.RowsFrom(b0);
    for (std::int32_t i = 0; i < count; ++i) {
      const std::uint8_t* pa = ra.Next();
      const std::uint8_t* pb = rb.Next();
      std::uint64_t total = 0;
      bool far = false;
      for (int s = 0; s < kStitchSegments; ++s) {
        const auto at = 3 * static_cast<std::size_t>(from[s]);
        const std::uint64_t sum =
            SquaredDifference(pa + at, pb + at, 3 * static_cast<std::size_t>(to[s] - from[s]));
        far = far || tooFar(sum, to[s] - from[s]);
        total += sum;
      }
      errors.push_back(far ? std::numeric_limits<float>::infinity() : RootMean(total, spanBytes));
    }
    return errors;
  }
  // Columns: per line and segment, the sums over the rows of the span, in one pass.
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(count) * kStitchSegments, 0);
  auto ra = a.RowsFrom(span.from);
  auto rb = b.RowsFrom(span.from);
  for (std::int32_t y = span.from; y < span.to; ++y) {
    const auto s =
        static_cast<std::size_t>(static_cast<std::int64_t>(y) * kStitchSegments / length);
    const std::uint8_t* pa = ra.Next() + 3 * static_cast<std::size_t>(a0);
    const std::uint8_t* pb = rb.Next() + 3 * static_cast<std::size_t>(b0);
    for (std::int32_t i = 0; i < count; ++i) {
      const auto at = 3 * static_cast<std::size_t>(i);
      sums[static_cast<std::size_t>(i) * kStitchSegments + s] +=
          SquaredDifference(pa + at, pb + at, 3);
    }
  }
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint64_t total = 0;
    bool far = false;
    for (int s = 0; s < kStitchSegments; ++s) {
      const std::uint64_t sum =
          sums[static_cast<std::size_t>(i) * kStitchSegments + static_cast<std::size_t>(s)];
      far = far || tooFar(sum, to[s] - from[s]);
      total += sum;
    }
    errors.push_back(far ? std::numeric_limits<float>::infinity() : RootMean(total, spanBytes));
  }
  return errors;
}

namespace {

// Sums over one line of two pictures, for the straight line q = k p + c that fits them best.
struct ShadeSums {
  std::uint64_t p = 0;
  std::uint64_t q = 0;
  std::uint64_t pp = 0;
  std::uint64_t pq = 0;
  std::uint64_t qq = 0;
  std::uint64_t pc[3] = {};  // per colour: blue, green, red
  std::uint64_t qc[3] = {};
  void Add(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      pc[i % 3] += a[i];
      qc[i % 3] += b[i];
      p += a[i];
      q += b[i];
      pp += static_cast<std::uint32_t>(a[i]) * a[i];
      pq += static_cast<std::uint32_t>(a[i]) * b[i];
      qq += static_cast<std::uint32_t>(b[i]) * b[i];
    }
  }
  float Residual(double bytes) const {
    const double mp = static_cast<double>(p) / bytes, mq = static_cast<double>(q) / bytes;
    const double vp = static_cast<double>(pp) / bytes - mp * mp;
    const double vq = static_cast<double>(qq) / bytes - mq * mq;
    const double cov = static_cast<double>(pq) / bytes - mp * mq;
    // Lines of one colour each: a shadow darkens every colour of it alike, while a band of a
    // picture in another colour (or the same band faded) changes them unlike.
    if (vp <= kShadeFlat && vq <= kShadeFlat) {
      if (p == 0) return static_cast<float>(mq);
      const double k = static_cast<double>(q) / static_cast<double>(p);
      double left = 0;
      for (int c = 0; c < 3; ++c) {
        const double d = (static_cast<double>(qc[c]) - k * static_cast<double>(pc[c])) / bytes * 3;
        left += d * d / 3;
      }
      return static_cast<float>(std::sqrt(left));
    }
    const double left = vp > 1e-9 ? vq - cov * cov / vp : vq;
    // A line faded far towards the background keeps little of the other's variation, and the
    // noise of compression in it is scaled up with it: what tells the copy is that the two
    // still vary together.
    if (cov > 0 && cov * cov >= kShadeCorrelation * kShadeCorrelation * vp * vq) return 0.0f;
    return static_cast<float>(std::sqrt(std::max(0.0, left)));
  }
};

}  // namespace

std::vector<float> ShadeErrors(const StitchPicture& a, const StitchPicture& b, std::int32_t a0,
                               std::int32_t b0, std::int32_t count, const LineSpan& span) {
  std::vector<float> errors;
  if (count <= 0) return errors;
  const std::int32_t length = a.LineLength();
  const bool fits = length == b.LineLength() && a0 >= 0 && b0 >= 0 && a0 <= a.Lines() - count &&
                    b0 <= b.Lines() - count && span.from >= 0 && span.from < span.to &&
                    span.to <= length;
  if (!fits || a.Vertical() != b.Vertical()) Raise(err::kInvalidCall);
  const double bytes = 3.0 * (span.to - span.from);
  std::vector<ShadeSums> sums(static_cast<std::size_t>(count));
  if (a.Vertical()) {
    auto ra = a.RowsFrom(a0);
    auto rb = b.RowsFrom(b0);
    const auto at = 3 * static_cast<std::size_t>(span.from);
    const auto n = 3 * static_cast<std::size_t>(span.to - span.from);
    for (ShadeSums& line : sums) line.Add(ra.Next() + at, rb.Next() + at, n);
  } else {
    auto ra = a.RowsFrom(span.from);
    auto rb = b.RowsFrom(span.from);
    for (std::int32_t y = span.from; y < span.to; ++y) {
      const std::uint8_t* pa = ra.Next() + 3 * static_cast<std::size_t>(a0);
      const std::uint8_t* pb = rb.Next() + 3 * static_cast<std::size_t>(b0);
      for (std::int32_t i = 0; i < count; ++i) {
        const auto at = 3 * static_cast<std::size_t>(i);
        sums[static_cast<std::size_t>(i)].Add(pa + at, pb + at, 3);
      }
    }
  }
  errors.reserve(sums.size());
  for (const ShadeSums& line : sums) errors.push_back(line.Residual(bytes));
  return errors;
}

}  // namespace jx
