/*
 * Converts layout settings between text and values, and refuses combinations of choices that
 * cannot fit a picture. Each parser signals text it does not accept with nullopt or false, and the
 * matching name function writes a form that parser reads back. Whole numbers go through one strict
 * reader, so sizes, gaps, fits and decimal colours share its rules. The refusal check works from
 * the same part limit the layout choices give, and returns a message for the first rule broken.
 * Nothing here keeps state between calls.
 */
#include "join/plan/LayoutChoices.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "join/output/OutputFormat.h"
#include "join/plan/CssColours.h"

namespace jx {

namespace {

// The unsigned char parameter matters: tolower is undefined for negative values, which bytes above
// 127 can be as plain char.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Needs two characters from `at`, which the caller's length check ensures. Comparing ptr with the
// end rejects a pair such as "4g", where from_chars succeeds after one digit.
std::optional<std::uint8_t> HexByte(const std::string& text, std::size_t at) {
  std::uint8_t value = 0;
  const char* begin = text.data() + at;
  const auto [ptr, ec] = std::from_chars(begin, begin + 2, value, 16);
  if (ec != std::errc() || ptr != begin + 2) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int32_t> ParseCount(const std::string& text, std::int32_t low,
                                       std::int32_t high) {
  // from_chars alone would take a leading minus and ignore trailing text, so signs, spaces and
  // empty text are turned away first. Leading zeros pass: "007" gives 7.
  if (text.empty() || !std::all_of(text.begin(), text.end(),
                                   [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return std::nullopt;
  }
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // A number past 32 bits, such as 2147483648, sets ec and is refused instead of wrapping. Both
  // bounds are inclusive.
  if (ec != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
  return value;
}

// Both spellings of the middle choice are read; AlignName writes only "centre".
std::optional<Align> ParseAlign(const std::string& text) {
  const std::string word = Lower(text);
  if (word == "start") return Align::kStart;
  if (word == "centre" || word == "center") return Align::kCentre;
  if (word == "end") return Align::kEnd;
  return std::nullopt;
}

std::string AlignName(Align align) {
  switch (align) {
    case Align::kCentre:
      return "centre";
    case Align::kEnd:
      return "end";
    case Align::kStart:
      break;
  }
  return "start";
}

std::optional<Rgba> ParseColour(const std::string& text) {
  const std::string word = Lower(text);
  if (word == "transparent") return Rgba{0, 0, 0, 0};
  if (!word.empty() && word[0] == '#') {
    // Six or eight digits after the '#'; the three-digit short form is refused. With six, the loop
    // never writes alpha, which keeps the value Rgba starts with.
    if (word.size() != 7 && word.size() != 9) return std::nullopt;
    Rgba c;
    std::uint8_t* parts[] = {&c.red, &c.green, &c.blue, &c.alpha};
    // i steps over digit pairs, offset by one for the '#': in "#ff8000" i = 0, 2, 4 reads "ff",
    // "80", "00" into red, green, blue.
    for (std::size_t i = 0; i + 1 < word.size(); i += 2) {
      const auto byte = HexByte(word, i + 1);
      if (!byte) return std::nullopt;
      *parts[i / 2] = *byte;
    }
    return c;
  }
  if (word.find(',') != std::string::npos) {
    std::uint8_t values[3] = {};
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
      const std::size_t comma = word.find(',', start);
      // The first two fields must end at a comma and the third must not, so "1,2" fails at the
      // second field and "1,2,3,4" at the third.
      if ((i < 2) != (comma != std::string::npos)) return std::nullopt;
      std::string field = word.substr(start, comma == std::string::npos ? comma : comma - start);
      // Spaces around a number, as in "240, 240, 240".
      field.erase(0, field.find_first_not_of(' '));
      // For a field of spaces alone the text is already empty; npos + 1 wraps to 0, the erase does
      // nothing, and ParseCount refuses it.
      field.erase(field.find_last_not_of(' ') + 1);
      const auto value = ParseCount(field, 0, 255);
      if (!value) return std::nullopt;
      values[i] = static_cast<std::uint8_t>(*value);
      start = comma + 1;
    }
    return Rgba{values[0], values[1], values[2], 255};
  }
  if (const auto rgb = CssColour(word)) {
    // The colour is packed as 0xRRGGBB and each cast keeps the low byte: 0xff8000 >> 8 is 0xff80,
    // giving green 0x80.
    return Rgba{static_cast<std::uint8_t>(*rgb >> 16), static_cast<std::uint8_t>(*rgb >> 8),
                static_cast<std::uint8_t>(*rgb), 255};
  }
  return std::nullopt;
}

std::string ColourName(Rgba colour) {
  // Only all four zeros get the word. Another colour with zero alpha keeps its eight digits, as
  // "#ff000000", so its red survives a round trip.
  if (colour == Rgba{0, 0, 0, 0}) return "transparent";
  // Room for '#', eight digits and the closing null.
  char text[10];
  if (colour.alpha == 255) {
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  } else {
    std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", colour.red, colour.green, colour.blue,
                  colour.alpha);
  }
  return text;
}

std::optional<PixelSize> ParseSize(const std::string& text) {
  const std::string word = Lower(text);
  // Splits at the first x; a second one lands in the height, where ParseCount refuses it.
  const std::size_t x = word.find('x');
  if (x == std::string::npos) return std::nullopt;
  const auto w = ParseCount(word.substr(0, x), 1, kMaxLayoutSide);
  const auto h = ParseCount(word.substr(x + 1), 1, kMaxLayoutSide);
  if (!w || !h) return std::nullopt;
  return PixelSize{*w, *h};
}

std::string SizeName(PixelSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Writes the outputs only once the whole text is valid. A single number stores -1 in gapY, the
// mark GapName reads as no separate second gap. Spaces are not accepted here.
bool ParseGap(const std::string& text, std::int32_t& gap, std::int32_t& gapY) {
  const std::size_t comma = text.find(',');
  const auto x = ParseCount(text.substr(0, comma), 0, kMaxGap);
  if (!x) return false;
  if (comma == std::string::npos) {
    gap = *x;
    gapY = -1;
    return true;
  }
  const auto y = ParseCount(text.substr(comma + 1), 0, kMaxGap);
  if (!y) return false;
  gap = *x;
  gapY = *y;
  return true;
}

std::string GapName(std::int32_t gap, std::int32_t gapY) {
  return gapY < 0 ? std::to_string(gap) : std::to_string(gap) + "," + std::to_string(gapY);
}

// Tries a size such as "800x600" first, then the words and plain pixel counts. The fields the
// chosen mode does not use are reset, and on failure all three outputs stay untouched.
bool ParseFit(const std::string& text, FitMode& mode, std::int32_t& pixels, PixelSize& box) {
  if (const auto size = ParseSize(text)) {
    mode = FitMode::kBox;
    pixels = 0;
    box = *size;
    return true;
  }
  if (!ParseFit(text, mode, pixels)) return false;
  box = {};
  return true;
}

bool ParseFit(const std::string& text, FitMode& mode, std::int32_t& pixels) {
  const std::string word = Lower(text);
  if (word == "none" || word == "largest" || word == "smallest") {
    mode = word == "none" ? FitMode::kNone
                          : (word == "largest" ? FitMode::kLargest : FitMode::kSmallest);
    pixels = 0;
    return true;
  }
  const auto value = ParseCount(word, 1, kMaxFitPixels);
  if (!value) return false;
  mode = FitMode::kPixels;
  pixels = *value;
  return true;
}

std::string FitName(FitMode mode, std::int32_t pixels, PixelSize box) {
  switch (mode) {
    case FitMode::kBox:
      return SizeName(box);
    case FitMode::kLargest:
      return "largest";
    case FitMode::kSmallest:
      return "smallest";
    case FitMode::kPixels:
      return std::to_string(pixels);
    case FitMode::kNone:
      break;
  }
  return "none";
}

std::int32_t PartLimit(const LayoutChoices& choices, bool vertical, std::int32_t formatLimit) {
  // A part grows along the layout, or across it when grid rows (columns) stack. Growing
  // rightwards it stays below 16384 pixels unless a size is chosen; downwards only the
  // format's own limit holds.
  const bool growsRight = vertical == (choices.wrap > 0);
  // A chosen maximum replaces the rightward limit, so it may exceed it. 0 means no limit.
  std::int32_t limit = choices.maxSize > 0 ? choices.maxSize : (growsRight ? kHorizontalLimit : 0);
  // The format's limit can only tighten the result: a chosen 20000 with a format limit of 16383
  // gives 16383.
  if (formatLimit > 0) limit = limit > 0 ? std::min(limit, formatLimit) : formatLimit;
  return limit;
}

std::string LayoutRefusal(const LayoutChoices& choices, bool vertical, std::int32_t formatLimit,
                          bool holdsAlpha) {
  if (choices.Transparent() && !holdsAlpha) {
    return "a background with transparency needs a PNG, GIF, WebP, TIFF, JPEG XL, AVIF or HEIC "
           "output; JPEG and "
           "bitmap files cannot hold it";
  }
  const std::int32_t limit = PartLimit(choices, vertical, formatLimit);
  if (limit > 0) {
    // Widened before doubling, so a large margin cannot overflow.
    const std::int64_t margins = 2 * static_cast<std::int64_t>(choices.margin);
    if (margins >= limit) {
      return "a margin of " + std::to_string(choices.margin) +
             " pixels leaves no room for a picture in a part of at most " + std::to_string(limit) +
             " pixels";
    }
    const std::int32_t gap = std::max(choices.GapX(), choices.GapY());
    // The 2 is one pixel for each of two pictures. With limit 100 and margin 10, a gap of 78 just
    // fits (20 + 78 + 2) and 79 is refused.
    if (gap > 0 && margins + gap + 2 > limit) {
      return "a gap of " + std::to_string(gap) +
             " pixels leaves no room for two pictures in a part of at most " +
             std::to_string(limit) + " pixels";
    }
    // A justified row, or a part of a chosen size, cannot be cut into parts.
    const bool growsRight = vertical == (choices.wrap > 0);
    const std::int64_t fixed = choices.size.Set()
                                   ? (growsRight ? choices.size.width : choices.size.height)
                                   : (choices.wrap == 0 && !choices.Cells() ? choices.justify : 0);
    // A chosen size already includes the margins, while a justified length has them added: with
    // margin 20 and limit 1030, justifying to 1000 needs 1040 and is refused, but a chosen length
    // of 1000 passes.
    if (fixed > 0 && fixed + (choices.size.Set() ? 0 : margins) > limit) {
      return "a part " + std::to_string(fixed + (choices.size.Set() ? 0 : margins)) +
             " pixels long does not fit the longest part of " + std::to_string(limit) + " pixels";
    }
  }
  // Checked even when no part limit applies, and on both sides: a margin of 50 uses up all the
  // width of 100x300.
  if (choices.size.Set() &&
      (2 * static_cast<std::int64_t>(choices.margin) >= choices.size.width ||
       2 * static_cast<std::int64_t>(choices.margin) >= choices.size.height)) {
    return "a margin of " + std::to_string(choices.margin) + " pixels leaves no room inside " +
           SizeName(choices.size);
  }
  return {};
}

// Case counts here, unlike in the other word parsers: "sRGB" is read but "SRGB" is not.
std::optional<ColourSpaceChoice> ParseColourSpace(const std::string& text) {
  if (text == "auto") return ColourSpaceChoice::kAuto;
  if (text == "srgb" || text == "sRGB") return ColourSpaceChoice::kSrgb;
  if (text == "none") return ColourSpaceChoice::kNone;
  return std::nullopt;
}

std::string ColourSpaceName(ColourSpaceChoice choice) {
  switch (choice) {
    case ColourSpaceChoice::kSrgb:
      return "srgb";
    case ColourSpaceChoice::kNone:
      return "none";
    case ColourSpaceChoice::kAuto:
      break;
  }
  return "auto";
}

}  // namespace jx
