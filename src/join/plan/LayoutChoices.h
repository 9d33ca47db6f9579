#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "join/plan/Captions.h"
#include "join/plan/Decorations.h"
#include "join/plan/Rgba.h"

namespace jx {

// Where a picture sits across its row (horizontal layout) or column (vertical layout).
enum class Align { kStart, kCentre, kEnd };

// How every picture is scaled before it is placed: its side across the layout made the largest
// of the inputs', the smallest, or a number of pixels, or the whole picture fitted inside a box,
// keeping its proportions.
enum class FitMode { kNone, kLargest, kSmallest, kPixels, kBox };

// A size in pixels; 0 by 0 for none.
struct PixelSize {
  std::int32_t width = 0, height = 0;
  bool operator==(const PixelSize&) const = default;
  bool Set() const { return width > 0 && height > 0; }
};

// The forms of a map of where each picture sits in the output: the plan's JSON, a CSS class a
// picture, or the JSON hash that game engines load for a texture atlas.
enum class MapFormat { kJson, kCss, kTexturePacker };

inline constexpr Rgba kDefaultBackground{240, 240, 240, 255};

// What colours a run's numbers mean.
enum class ColourSpaceChoice {
  kAuto,  // as the pictures mean them: a profile all tagged pictures share, else sRGB
  kSrgb,  // sRGB always
  kNone,  // the numbers as stored, no profile read or written
};

// The layout choices of a run beyond its direction and reduced size, as one value from the
// window or the command line to the planner. The defaults give the plain edge-to-edge join.
struct LayoutChoices {
  Align align = Align::kStart;
  // Background pixels between pictures side by side (between columns), and between pictures one
  // above the other (between rows); -1 for the same as `gap`.
  std::int32_t gap = 0;
  std::int32_t gapY = -1;
  std::int32_t margin = 0;  // background pixels around each part
  Rgba background = kDefaultBackground;
  FitMode fit = FitMode::kNone;
  std::int32_t fitPixels = 0;  // for FitMode::kPixels
  PixelSize fitBox;            // for FitMode::kBox
  // A grid of equal cells, each picture scaled down to fit its cell (up too under a fit
  // choice) and placed by `align` across and `alongAlign` along; `cellAuto`: the largest
  // picture's size.
  PixelSize cell;
  bool cellAuto = false;
  Align alongAlign = Align::kStart;
  // Each picture cropped around its centre to fill its cell, and with `size` the layout cropped
  // to cover it, instead of fitted inside.
  bool cellFill = false;
  // Each part exactly this size: its layout scaled to fit inside the margins and placed by the
  // alignments.
  PixelSize size;
  // Rows (columns) scaled so each is exactly this long, gaps included; 0 for none.
  std::int32_t justify = 0;
  // Where a grid row (column) shorter than the longest sits along the part.
  Align alignRows = Align::kStart;
  // The form of the map written with the output (the window writes one beside it, named after
  // it, when this is set).
  std::optional<MapFormat> mapFormat;
  std::int32_t wrap = 0;     // pictures a grid row (column); 0: one row (column)
  std::int32_t maxSize = 0;  // longest part along its growth; 0: the default limits
  std::int32_t perFile = 0;  // pictures (grid rows) a part; 0: no limit
  // Neighbouring captures of a scrolled page are cut where they repeat each other: the fixed
  // header and footer kept once, the overlap once, no gap between stitched pictures.
  bool stitch = false;
  ColourSpaceChoice colourSpace = ColourSpaceChoice::kAuto;
  // A strip cut again into pieces of about `slice` lines, each cut where nothing is drawn
  // (see Slicing.h); 0: not sliced.
  std::int32_t slice = 0;
  std::int32_t sliceTolerance = 16;  // levels a channel of a blank line may stray from its colour
  std::int32_t sliceIgnore = 0;      // pixels at each end of a line left out of the test
  Decorations decorations;  // borders, rounded corners and shadows around each picture
  CaptionChoices captions;  // a caption under or over each picture

  bool operator==(const LayoutChoices&) const = default;
  bool IsDefault() const { return *this == LayoutChoices{}; }
  bool Transparent() const { return background.alpha < 255; }
  bool Cells() const { return cellAuto || cell.Set(); }
  // The gaps in layout terms: between neighbours along a row (column), and between rows
  // (columns).
  std::int32_t GapX() const { return gap; }
  std::int32_t GapY() const { return gapY < 0 ? gap : gapY; }
  std::int32_t AlongGap(bool vertical) const { return vertical ? GapY() : GapX(); }
  std::int32_t LineGap(bool vertical) const { return vertical ? GapX() : GapY(); }
};

// The largest values accepted, so every sum of a plan stays far inside 32 bits.
inline constexpr std::int32_t kMaxGap = 65535;
inline constexpr std::int32_t kMaxMargin = 65535;
inline constexpr std::int32_t kMaxFitPixels = 65535;
inline constexpr std::int32_t kMaxWrap = 1000000;
inline constexpr std::int32_t kMaxPerFile = 1000000;
inline constexpr std::int32_t kMaxLayoutSide = 65535;  // a cell, a size, a box, a justified row
inline constexpr std::int32_t kMaxSlice = 1000000;
inline constexpr std::int32_t kMaxSliceTolerance = 255;
inline constexpr std::int32_t kMaxSliceIgnore = 65535;

// The textual forms shared by the command line and the stored settings. Each gives nothing
// for a text it does not take.
std::optional<Align> ParseAlign(const std::string& text);  // start, centre, center, end
std::string AlignName(Align align);
// "#RRGGBB", "#RRGGBBAA", "R,G,B" (each 0 to 255), a CSS colour name, or "transparent".
std::optional<Rgba> ParseColour(const std::string& text);
std::string ColourName(Rgba colour);  // "#RRGGBB" or "#RRGGBBAA", "transparent" for #00000000
// none, largest, smallest, or a number of pixels from 1 to kMaxFitPixels.
bool ParseFit(const std::string& text, FitMode& mode, std::int32_t& pixels);
// A WxH box also: FitMode::kBox.
bool ParseFit(const std::string& text, FitMode& mode, std::int32_t& pixels, PixelSize& box);
std::string FitName(FitMode mode, std::int32_t pixels, PixelSize box = {});
// "WxH", each side from 1 to kMaxLayoutSide.
std::optional<PixelSize> ParseSize(const std::string& text);
std::string SizeName(PixelSize size);
// "N", or "X,Y": the gaps across and down (gapY -1 for one number).
bool ParseGap(const std::string& text, std::int32_t& gap, std::int32_t& gapY);
std::string GapName(std::int32_t gap, std::int32_t gapY);
std::optional<ColourSpaceChoice> ParseColourSpace(const std::string& text);  // auto, srgb, none
std::string ColourSpaceName(ColourSpaceChoice choice);
// A whole number from `low` to `high`, digits only.
std::optional<std::int32_t> ParseCount(const std::string& text, std::int32_t low,
                                       std::int32_t high);

// The longest a part may grow (along the layout, or across it for a grid, whose rows or
// columns stack across) for an output whose format holds at most `formatLimit` pixels a side
// (0: no limit of its own); 0 when nothing limits it.
std::int32_t PartLimit(const LayoutChoices& choices, bool vertical, std::int32_t formatLimit);

// Why the choices cannot make a run into this output, as a message for the user, or "" when
// they can: a gap or margin that leaves no room in a part, a transparent background for an
// output without transparency (`holdsAlpha` false).
std::string LayoutRefusal(const LayoutChoices& choices, bool vertical, std::int32_t formatLimit,
                          bool holdsAlpha);

}  // namespace jx
