#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace jx {

class SideBySide;

// Cutting a joined strip again into pieces of about N lines (rows of a top-to-bottom strip),
// each cut where nothing is drawn. A line is blank when every pixel tested lies within the
// tolerance of one colour, channel by channel (so a red figure on a green panel of the same grey
// is drawn); the pixels tested leave out a margin at each end and the columns that stay the
// same down the whole strip (frame lines, scrollbars), and a very few lone outliers (the ringing
// of lossy compression) are forgiven. A safe band is at least kSafeBandLines consecutive blank
// lines of one colour, more than the gap between two lines of one lettering block; a cut goes
// into its middle.

inline constexpr std::int32_t kSafeBandLines = 24;

struct BandColour {
  std::uint8_t c[4] = {0, 0, 0, 0};  // blue, green, red (alpha) as the strip stores them
  bool operator==(const BandColour&) const = default;
};

// Lines [start, end) of the strip, blank in one colour.
struct SafeBand {
  std::int32_t start = 0;
  std::int32_t end = 0;
  BandColour colour;
  std::int32_t Lines() const { return end - start; }
  std::int32_t Middle() const { return start + (end - start) / 2; }
  bool operator==(const SafeBand&) const = default;
};

// Reads a strip's lines once, in order, and keeps what the cuts need: stretches of lines that
// may be blank and, per group of lines, the least drawn one. Its memory grows with the number of
// such stretches, a few bytes for every 16 lines, and the strip's width.
class LineScanner {
 public:
  // `slots`: how many slices of a band's lines Add may test side by side.
  LineScanner(std::int32_t width, int bytesPerPixel, std::int32_t tolerance, std::int32_t ignore,
              int slots = 1);

  // Pixels from..to - 1 of a line.
  struct Span {
    std::int32_t from = 0, to = 0;
  };
  // The next `count` lines, each `width` pixels of `bytesPerPixel` bytes. With `spans`, only
  // spans[i] of line i is tested (the rest is the background beside a narrower picture, which
  // leaves a gutter blank), within the margins left out. With `workers`, the lines are tested
  // on them side by side; the result is the same.
  void Add(const std::uint8_t* const* lines, std::int32_t count, const Span* spans = nullptr,
           SideBySide* workers = nullptr);
  std::int32_t Lines() const { return lines_; }

  // The safe bands, in order, once every line is added.
  std::vector<SafeBand> Bands(std::int32_t minLines = kSafeBandLines) const;
  // The least drawn line from `first` to `last` (near the first when several are as little
  // drawn).
  std::int32_t LeastDrawn(std::int32_t first, std::int32_t last) const;

 private:
  struct Run {
    std::int32_t from = 0, count = 0;  // pixels off the line's colour
    bool operator==(const Run&) const = default;
  };
  // More runs of pixels off its colour than a blank line keeps: frame lines, a scrollbar, a few
  // outliers.
  static constexpr std::size_t kMaxRuns = 12;
  struct Runs {
    std::array<Run, kMaxRuns> at;
    std::size_t count = 0;
  };
  // What one line is, before it is taken in order.
  struct LineResult {
    std::int64_t least = 0;  // pixels off the best of its candidate colours
    bool blank = false;      // off that colour in few runs
    BandColour colour;
    Runs runs;
  };
  // Consecutive lines that may be blank: one colour, the same pixels off it.
  struct Stretch {
    std::int32_t start = 0, end = 0;
    BandColour colour;
    std::vector<Run> runs;
  };
  // The pixels of `line` off `colour`: false when they form more runs than a blank line keeps.
  // A slice's room to work in.
  struct Scratch {
    std::vector<std::uint8_t> marks, pattern, marked, clear;
  };
  // What one slice of the lines keeps: per tested column and channel, the least and the most
  // value it saw.
  struct Slot {
    std::vector<std::uint8_t> low, high;
    Scratch scratch;
  };
  bool OffColour(const std::uint8_t* line, Span span, const std::uint8_t* colour, Runs& runs,
                 std::int64_t& off, Scratch& scratch) const;
  void Measure(const std::uint8_t* line, Span span, LineResult& result, Scratch& scratch) const;
  // The pixels of line i tested.
  Span Tested(const Span* spans, std::int32_t i) const;
  // Widens the slot's columns' spread by lines first..last - 1.
  void Spread(const std::uint8_t* const* lines, std::int32_t first, std::int32_t last,
              const Span* spans, Slot& slot);
  bool Near(const std::uint8_t* a, const std::uint8_t* b) const;

  std::int32_t width_;
  int bytes_;
  std::int32_t tolerance_;
  std::int32_t from_, to_;  // the pixels tested
  std::int32_t lines_ = 0;
  std::vector<Slot> slots_;
  std::vector<std::uint8_t> firsts_;  // 1 at each pixel's first byte along a line
  std::vector<Stretch> stretches_;
  // Per group of kGroup lines: its least drawn line and how many pixels are off in it.
  static constexpr std::int32_t kGroup = 16;
  std::vector<std::pair<std::int32_t, std::int64_t>> least_;
  std::vector<LineResult> results_;  // of the lines being added
};

// The same test turned for a left-to-right strip, whose lines are columns: a column is blank
// when every pixel tested in it lies within the tolerance of one colour, channel by channel.
// The rows tested leave out a margin at the top and bottom and the rows that stay the same
// along the whole strip (frame lines); below a shorter picture only the picture's own rows are
// tested, so its gutter stays blank above the background. Constant rows are left out only where
// they are off the column's colour and few, a quarter of its rows at most: a frame line, not the
// paper around a lone line of lettering. The rows come a band at a time, each
// whole, so a row is known to be constant when it is read. Memory grows with the strip's width.
class ColumnScanner {
 public:
  // Rows from..to - 1 of a column.
  struct Span {
    std::int32_t from = 0, to = 0;
  };
  ColumnScanner(std::int32_t width, std::int32_t height, int bytesPerPixel, std::int32_t tolerance,
                std::int32_t ignore);
  // Tests only `span` of column x (given again, from the first span's start to the last's end;
  // never given: the whole column).
  void TestRows(std::int32_t x, Span span);
  // Rows top..top + count - 1 of the strip, each `width` pixels of `bytesPerPixel` bytes.
  void Add(const std::uint8_t* const* rows, std::int32_t top, std::int32_t count);

  // The safe bands, in order, once every row is added.
  std::vector<SafeBand> Bands(std::int32_t minLines = kSafeBandLines);
  // The column from `first` to `last` whose tested pixels spread least (the first of several).
  std::int32_t LeastDrawn(std::int32_t first, std::int32_t last) const;

 private:
  bool Blank(std::int32_t x);
  BandColour ColourOf(std::int32_t x) const;

  std::int32_t width_;
  int bytes_;
  std::int32_t tolerance_;
  std::int32_t from_, to_;  // the rows tested
  std::vector<Span> spans_;
  std::vector<bool> chosen_;  // a span was given
  // Per column and channel, over the rows tested: all of them, and those not constant.
  std::vector<std::uint8_t> low_, high_, allLow_, allHigh_;
  std::vector<std::uint8_t> rowLow_, rowHigh_;
  // The rows constant along the strip, each with its colour.
  struct ConstantRow {
    std::int32_t y = 0;
    BandColour colour;
  };
  std::vector<ConstantRow> constant_;
  struct Memo {
    Span span;
    BandColour colour;
    std::int64_t off = 0;
  };
  std::optional<Memo> memo_;
};

// A cut: the next piece starts at `line`, in the middle of `band`, or forced where no band was
// found within reach.
struct SliceCut {
  std::int32_t line = 0;
  std::optional<SafeBand> band;  // none: forced at the least drawn line
};

// Where a strip of `lines` lines is cut for pieces of about `target` lines, none longer than
// `hardMax`: the safe band nearest the target within 25 % of it (on a tie, the wider band),
// else the nearest within `hardMax`, else the least drawn line. A last piece shorter than
// 30 % of the target joins the one before while that one stays within `hardMax`.
std::vector<SliceCut> ChooseCuts(
    std::int32_t lines, std::int32_t target, std::int32_t hardMax,
    const std::vector<SafeBand>& bands,
    const std::function<std::int32_t(std::int32_t, std::int32_t)>& leastDrawn);

}  // namespace jx
