#pragma once
// Captions under (or over) each picture: the texts from a template of the picture's facts or
// from a list file, the room they take in the layout, and where each one is drawn.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "join/plan/Rgba.h"

namespace jx {

struct ProbedItem;
struct JoinPlan;
struct Decorations;

enum class CaptionPlace { kBelow, kAbove };

struct CaptionChoices {
  std::string text;  // the template ("{name}"); "" for none
  CaptionPlace place = CaptionPlace::kBelow;
  std::string font;        // a fontconfig family; "" for the desktop's sans-serif
  std::int32_t size = 16;  // pixels an em
  Rgba colour{0, 0, 0, 255};
  // Captions of their own for some pictures, by path (from a list file's "path<TAB>caption").
  std::vector<std::pair<std::string, std::string>> byPath;
  // A line over and under each part (with {part} and {parts} too), and each picture's place in
  // the list on a plate in its corner.
  std::string title, footer;
  bool number = false;

  bool operator==(const CaptionChoices&) const = default;
  bool Any() const { return !text.empty() || !byPath.empty(); }
  bool AnyText() const { return Any() || !title.empty() || !footer.empty() || number; }
};

inline constexpr std::int32_t kMinCaptionSize = 4;
inline constexpr std::int32_t kMaxCaptionSize = 1000;

// The facts a template names.
struct CaptionFacts {
  std::string path;
  std::size_t index = 0;  // from 1, in list order
  std::int32_t width = 0, height = 0;
  std::size_t part = 0, parts = 0;  // for titles and footers
};

// "" when every field of `text` is known, else the message that names the first one that is not.
// `parts`: {part} and {parts} are known too (titles and footers).
std::string TemplateRefusal(const std::string& text, bool parts = false);
// The fields a template takes, for help texts: "{name} {stem} ...".
std::string TemplateFields();
// The template filled in; "\n" (a backslash and n) or a line feed starts a new line.
std::string FillTemplate(const std::string& text, const CaptionFacts& facts);

// When the picture was taken, "YYYY-MM-DD HH:MM": its Exif date, else its file's time; "" when
// neither can be read.
std::string PictureDate(const std::string& path);

// What to tell the user, once a run, when the captions' font family is not installed: the family
// that stands in for it; "" when it is (or no text is drawn).
std::string CaptionFontNote(const CaptionChoices& choices);

std::optional<CaptionPlace> ParseCaptionPlace(const std::string& text);
std::string CaptionPlaceName(CaptionPlace place);

// One caption as drawn: its lines (shortened to the box's width) in a box of the canvas.
struct PlannedCaption {
  std::size_t item = 0;  // index into the plan's items (a title's: the part's first, or 0)
  std::int32_t canvas = 0;
  bool plate = false;  // a number: light ink on a dark plate over the picture
  std::int32_t x = 0, y = 0, width = 0;
  std::vector<std::string> lines;
  bool operator==(const PlannedCaption&) const = default;
};

// The captions of a run as the planner needs them before placing: each probe's lines (empty
// for none) and the room a caption box takes.
struct CaptionLayout {
  std::vector<std::vector<std::string>> lines;  // per probe
  std::int32_t boxHeight = 0;                   // 0: no captions
  std::int32_t ascent = 0, lineHeight = 0, padding = 0;
  // The rows each part's title and footer strip takes (0 for none).
  std::int32_t titleHeight = 0, footerHeight = 0;
};

// What drawing the captions of a plan needs.
struct CaptionDrawing {
  CaptionChoices style;
  std::int32_t ascent = 0, lineHeight = 0, padding = 0;
  std::vector<PlannedCaption> boxes;
  bool operator==(const CaptionDrawing&) const = default;
};

// Fills in each probe's caption and measures the tallest line among them all, so that every
// caption box is as tall and every caption of a row sits on one baseline.
CaptionLayout PlanCaptions(const std::vector<ProbedItem>& probes, const CaptionChoices& choices);
// The box of each placed picture's caption (after PlaceInFrames): under (over) its frame, and in
// a left-to-right layout at the foot (head) of its row. Lines too wide for the box are shortened
// in the middle.
void PlaceCaptions(JoinPlan& plan, const CaptionLayout& layout, const CaptionChoices& choices,
                   const Decorations& decorations, bool vertical);

}  // namespace jx
