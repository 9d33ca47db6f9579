/*
 * Holds the table of the run's options and the code that works from it: finding an option by flag,
 * reading a text into RunOptions, and loading or storing the options a settings panel keeps.
 * ReadValue checks what the option's kind demands, then hands a Value to the entry's own read
 * function, which sets the fields; write turns those fields back into text that read is meant to
 * take. Command-line flags and stored settings thus share one reader. Checks that need two options
 * at once wait for ClashOf, which looks at the finished RunOptions.
 */
#include "join/options/OptionTable.h"

#include "join/plan/Captions.h"
#include "join/plan/Decorations.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "join/plan/PlanMap.h"

namespace jx::options {

namespace {

// One path a line; "path<TAB>caption" gives the picture a caption of its own.
bool ReadList(std::istream& in, RunOptions& options) {
  // Appends to what the options already hold, so several lists add up in the order they are read.
  // Lines read before a failure stay in the options.
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // lists written on Windows
    if (line.empty()) continue;
    // The first tab splits the line and later ones belong to the caption:
    // "a.png<TAB>Front<TAB>door" gives the path a.png and the caption "Front<TAB>door".
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) {
      // The caption is tied to the path, not to the position in the list. It must be copied out
      // before the line is cut at the tab below, which drops it.
      options.layout.captions.byPath.emplace_back(line.substr(0, tab), line.substr(tab + 1));
      line.resize(tab);
    }
    options.files.push_back(line);
  }
  // Reaching the end of the input sets eof and fail but not bad, so a normal end, or an empty
  // list, counts as success; a read error does not.
  return !in.bad();
}

// Collects all extensions of all formats, alternative spellings included, in the order of
// OutputFormats. The result is the word list of the format option; that option's reader does not
// check against it.
std::vector<std::string> FormatWords() {
  std::vector<std::string> words;
  for (const OutputFormatFacts& facts : OutputFormats()) {
    words.insert(words.end(), facts.extensions.begin(), facts.extensions.end());
  }
  return words;
}

// "bmp, jpg, png, ...": each format's usual extension.
std::string UsualExtensions() {
  std::string list;
  for (const OutputFormatFacts& facts : OutputFormats()) {
    // front() needs at least one extension in each format's entry; an entry with an empty list
    // would be undefined behaviour here.
    list += (list.empty() ? "" : ", ") + facts.extensions.front();
  }
  return list;
}

// The same "1" and "0" that ReadValue accepts for an option without a value, so a stored switch
// reads back.
std::string OnOff(bool on) {
  return on ? "1" : "0";
}

// Builds the entries one by one. The named fields must follow the order in which Option declares
// them, and a field left out keeps its default. Many readers use the comma operator: "return o.x =
// v.number, true" assigns first and then returns true for success. A reader returning false makes
// ReadValue form the message, from the reader's own reason if it gave one.
std::vector<Option> MakeTable() {
  using K = ValueKind;
  using R = RunOptions;
  using V = Value;
  using E = std::string;
  std::vector<Option> t;
  // Shares one field with the vertical option, with the sense reversed: "1" makes vertical false
  // and "0" makes it true. Whichever of the two is read last decides the layout.
  t.push_back({.name = "horizontal",
               .letter = 'H',
               .help = "left to right, tops aligned (the default)",
               .summary = "left to right, tops aligned",
               .read = [](R& o, const V& v, E&) { return o.vertical = !v.number, true; }});
  t.push_back({.name = "vertical",
               .letter = 'v',
               .help = "top to bottom, left edges aligned",
               .summary = "top to bottom, left edges aligned",
               .read = [](R& o, const V& v, E&) { return o.vertical = v.number != 0, true; }});
  // The range is checked by ReadValue before the reader runs, so the reader can store the number
  // as it is. A text such as "abc" is answered with "--reduce takes a whole percentage from 1 to
  // 100, not "abc"".
  t.push_back({.name = "reduce",
               .letter = 'r',
               .kind = K::kCount,
               .placeholder = "PERCENT",
               .low = 1,
               .high = 100,
               .help = "scale every picture to PERCENT (1 to 100) of its size",
               .summary = "scale every picture to PERCENT of its size",
               .needs = "a percentage",
               .takes = "a whole percentage from 1 to 100",
               .read = [](R& o, const V& v, E&) {
                 // Two fields carry the choice: the size option is switched on even for 100
                 // percent, and the percentage is kept beside it.
                 o.reduce = true;
                 o.percent = v.number;
                 return true;
               }});
  // Any text is taken, even an empty one; whether the folder exists is not looked at here.
  t.push_back({.name = "output-folder",
               .letter = 'o',
               .kind = K::kFolder,
               .placeholder = "DIR",
               .help = "write into DIR (default: the current directory); the folder must exist",
               .summary = "write into this folder",
               .needs = "a folder",
               .read = [](R& o, const V& v, E&) { return o.folder = v.text, true; }});
  t.push_back({.name = "output",
               .letter = 'O',
               .kind = K::kFile,
               .placeholder = "FILE",
               .help = "write FILE (parts: FILE-1.EXT, FILE-2.EXT, ...); its extension gives the "
                       "format unless --format is given; \"-\" writes a one-part result to "
                       "standard output in the format --format names",
               .summary = "the output file, or - for standard output",
               .needs = "a file (\"-\" for standard output)",
               .read = [](R& o, const V& v, E&) {
                 // The text is stored before it is judged, so an empty one is refused but has
                 // already replaced the earlier value. "-" passes here; that it also needs a
                 // format is left to ClashOf, since the format may be given later.
                 o.output = v.text;
                 return !v.text.empty();
               }});
  t.push_back({.name = "format",
               .letter = 'f',
               .kind = K::kWord,
               .placeholder = "EXT",
               .words = FormatWords(),
               .help = "write joined.EXT (" + UsualExtensions() +
                       ", ...) instead of taking the extension of the first FILE",
               .summary = "the output format",
               .needs = "an extension",
               .read = [](R& o, const V& v, E& why) {
                 // Letters and digits only, so the output name stays inside the folder.
                 const bool plain = !v.text.empty() && v.text.size() <= 16 &&
                                    std::all_of(v.text.begin(), v.text.end(), [](unsigned char c) {
                                      // "png" passes, while "../png" fails on its dots and slash,
                                      // and a word of 17 characters fails on its length. The
                                      // lambda takes an unsigned char because isalnum is undefined
                                      // for negative values.
                                      return std::isalnum(c) != 0;
                                    });
                 // The reason starts with "takes ", which is how ReadValue knows to put the flag
                 // in front of it.
                 if (plain)
                   o.format = v.text;
                 else
                   why = "takes an extension of letters and digits, such as png";
                 return plain;
               }});
  // A settings key, a panel and a write function together make an option storable: ReadSettings
  // and WriteSettings pick entries by panel and key. The number is written as plain decimal text,
  // which the count check reads back.
  t.push_back({.name = "quality",
               .kind = K::kCount,
               .placeholder = "N",
               .low = 1,
               .high = 100,
               .help = "JPEG and lossy WebP, JPEG XL, AVIF and HEIC quality, 1 to 100 (default 85)",
               .summary = "JPEG and lossy WebP quality, 1 to 100",
               .needs = "a number from 1 to 100",
               .settingsKey = "OutputQuality",
               .panel = Panel::kOutput,
               .read = [](R& o, const V& v, E&) { return o.quality = v.number, true; },
               .write = [](const R& o) { return std::to_string(o.quality); }});
  // No kind is named, as for the other plain switches, and the value arrives as 1 or 0 in
  // v.number. Comparing with 0 turns it into the bool, so a stored "0" switches the option off
  // again.
  t.push_back({.name = "lossless",
               .help = "write a WebP, JPEG XL, AVIF or HEIC losslessly",
               .summary = "write losslessly (WebP, JPEG XL, AVIF, HEIC)",
               .settingsKey = "OutputLossless",
               .panel = Panel::kOutput,
               .read = [](R& o, const V& v, E&) { return o.lossless = v.number != 0, true; },
               .write = [](const R& o) { return OnOff(o.lossless); }});
  t.push_back({.name = "align",
               .kind = K::kWord,
               .placeholder = "WHERE",
               .words = {"start", "centre", "center", "end"},
               .help = "where a picture sits across its row (column): start (top, left; the "
                       "default), centre (center) or end (bottom, right)",
               .summary = "where a picture sits across its row",
               .needs = "start, centre or end",
               .takes = "start, centre (center) or end",
               .settingsKey = "LayoutAlign",
               .panel = Panel::kLayout,
               .read =
                   [](R& o, const V& v, E&) {
                     // The field changes only if the word parses, so a refused value leaves the
                     // earlier alignment alone. The other options that parse into an optional and
                     // test it before assigning follow the same pattern.
                     const auto align = ParseAlign(v.text);
                     if (align) o.layout.align = *align;
                     return align.has_value();
                   },
               .write = [](const R& o) { return AlignName(o.layout.align); }});
  // The kind is text, not a count, because "X,Y" is allowed too. ReadValue therefore does not
  // apply low and high to it; the text goes to ParseGap whole, together with both gap fields.
  t.push_back(
      {.name = "gap",
       .kind = K::kText,
       .placeholder = "N|X,Y",
       .low = 0,
       .high = kMaxGap,
       .help = "N pixels of background between neighbouring pictures and between grid "
               "rows (columns); X,Y: X between pictures side by side (and columns), Y "
               "between pictures one above the other (and rows); with --stitch only "
               "between pictures not stitched",
       .summary = "pixels of background between neighbours",
       .needs = "a number",
       .takes = "a number, or X,Y, each from 0 to " + std::to_string(kMaxGap),
       .settingsKey = "LayoutGap",
       .panel = Panel::kLayout,
       .read = [](R& o, const V& v, E&) { return ParseGap(v.text, o.layout.gap, o.layout.gapY); },
       .write = [](const R& o) { return GapName(o.layout.gap, o.layout.gapY); }});
  // A plain count: ReadValue has already refused anything outside low to high, so the reader has
  // no failure of its own to tell.
  t.push_back({.name = "margin",
               .kind = K::kCount,
               .placeholder = "N",
               .low = 0,
               .high = kMaxMargin,
               .help = "N pixels of background around each output part",
               .summary = "pixels of background around each part",
               .needs = "a number",
               .settingsKey = "LayoutMargin",
               .panel = Panel::kLayout,
               .read = [](R& o, const V& v, E&) { return o.layout.margin = v.number, true; },
               .write = [](const R& o) { return std::to_string(o.layout.margin); }});
  // Width and colour come in one text, so ParseBorder is given the whole decorations struct, the
  // same one the radius and shadow options write to. GapName, BorderName and ShadowName are the
  // counterparts that put several fields back into one text for the settings.
  t.push_back(
      {.name = "border",
       .kind = K::kText,
       .placeholder = "N[:COLOUR]",
       .low = 0,
       .high = kMaxBorder,
       .help = "a border N pixels wide around each picture (0 to " + std::to_string(kMaxBorder) +
               "), in COLOUR (as for --background; default black); the layout makes "
               "room for it",
       .summary = "a border around each picture",
       .needs = "a width",
       .takes = "N or N:COLOUR, N from 0 to " + std::to_string(kMaxBorder),
       .settingsKey = "LayoutBorder",
       .panel = Panel::kLayout,
       .read = [](R& o, const V& v, E&) { return ParseBorder(v.text, o.layout.decorations); },
       .write = [](const R& o) { return BorderName(o.layout.decorations); }});
  // Shares the decorations struct with border and shadow but sets just its radius, so the three
  // can be given in any order.
  t.push_back(
      {.name = "radius",
       .kind = K::kCount,
       .placeholder = "N",
       .low = 0,
       .high = kMaxRadius,
       .help = "round each picture's corners (with its border) to a radius of N pixels, "
               "antialiased; the background shows in the corners, transparent with a "
               "transparent background",
       .summary = "round each picture's corners",
       .needs = "a number",
       .settingsKey = "LayoutRadius",
       .panel = Panel::kLayout,
       .read = [](R& o, const V& v, E&) { return o.layout.decorations.radius = v.number, true; },
       .write = [](const R& o) { return std::to_string(o.layout.decorations.radius); }});
  // low is negative because the shadow may be moved left or up as well as right or down. ReadValue
  // checks ranges for counts alone, so for this kind the text reaches ParseShadow unchecked.
  t.push_back(
      {.name = "shadow",
       .kind = K::kOptional,
       .placeholder = "[=X,Y,BLUR[,COLOUR]]",
       .low = -kMaxShadow,
       .high = kMaxShadow,
       .help = "a soft drop shadow under each picture, moved X,Y pixels (default 4,4) "
               "and blurred over BLUR pixels (default 8), in COLOUR (default #00000080); "
               "the layout makes room for it beside each picture",
       .summary = "a drop shadow under each picture",
       .takes = "X,Y,BLUR or X,Y,BLUR,COLOUR (--shadow=4,4,8)",
       .settingsKey = "LayoutShadow",
       .panel = Panel::kLayout,
       .read = [](R& o, const V& v, E&) { return ParseShadow(v.text, o.layout.decorations); },
       .write = [](const R& o) { return ShadowName(o.layout.decorations); }});
  // The template is stored as typed, with its fields unfilled. It is checked on reading, so that a
  // bad one is refused before the run instead of in the middle of it.
  t.push_back({.name = "caption",
               .kind = K::kText,
               .placeholder = "TEMPLATE",
               .help = "a caption under each picture from TEMPLATE, whose fields " +
                       TemplateFields() +
                       " are the file's name, its name without the extension, its place in the "
                       "list, its size and the date it was taken (Exif, else the file's time); "
                       "\\n starts a new line; a caption too wide is shortened in the middle",
               .summary = "a caption under each picture",
               .needs = "a template such as {name}",
               .settingsKey = "LayoutCaption",
               .panel = Panel::kLayout,
               .read =
                   [](R& o, const V& v, E& why) {
                     // TemplateRefusal gives an empty text for a template it accepts, otherwise
                     // the words that end the sentence. With the prefix below, the user reads
                     // "--caption takes a template with ..." and the flag comes from ReadValue.
                     why = TemplateRefusal(v.text);
                     // The comma operator sets the reason and then returns false; the option's
                     // text is left as it was.
                     if (!why.empty()) return why = "takes a template with " + why, false;
                     o.layout.captions.text = v.text;
                     return true;
                   },
               .write = [](const R& o) { return o.layout.captions.text; }});
  t.push_back({.name = "title",
               .kind = K::kText,
               .placeholder = "TEXT",
               .help = "a line over each part, centred; it takes the fields of --caption (of "
                       "the part's first picture) and {part} and {parts}",
               .summary = "a title over each part",
               .needs = "a text",
               .settingsKey = "LayoutTitle",
               .panel = Panel::kLayout,
               .read =
                   [](R& o, const V& v, E& why) {
                     // The extra argument sets the check for a line of a part apart from the check
                     // for a picture's caption; by the help text such a line may also use {part}
                     // and {parts}. The footer passes it too.
                     why = TemplateRefusal(v.text, true);
                     if (!why.empty()) return why = "takes a text with " + why, false;
                     o.layout.captions.title = v.text;
                     return true;
                   },
               .write = [](const R& o) { return o.layout.captions.title; }});
  t.push_back({.name = "footer",
               .kind = K::kText,
               .placeholder = "TEXT",
               .help = "a line under each part, as --title",
               .summary = "a footer under each part",
               .needs = "a text",
               .settingsKey = "LayoutFooter",
               .panel = Panel::kLayout,
               .read =
                   [](R& o, const V& v, E& why) {
                     // Checked the same way as the title, but stored in a field of its own, so a
                     // part can carry both lines with different texts.
                     why = TemplateRefusal(v.text, true);
                     if (!why.empty()) return why = "takes a text with " + why, false;
                     o.layout.captions.footer = v.text;
                     return true;
                   },
               .write = [](const R& o) { return o.layout.captions.footer; }});
  // A switch independent of the caption template: the numbers can be on while the caption text is
  // empty.
  t.push_back(
      {.name = "number",
       .help = "each picture's place in the list on a dark plate in its top left corner",
       .summary = "number the pictures",
       .settingsKey = "LayoutNumber",
       .panel = Panel::kLayout,
       .read = [](R& o, const V& v, E&) { return o.layout.captions.number = v.number != 0, true; },
       .write = [](const R& o) { return OnOff(o.layout.captions.number); }});
  // The two words are listed for whoever shows the choices; it is ParseCaptionPlace that decides
  // what is accepted, so a new place needs both changed.
  t.push_back({.name = "caption-place",
               .kind = K::kWord,
               .placeholder = "below|above",
               .words = {"below", "above"},
               .help = "where the captions go: below each picture (the default) or above it",
               .summary = "captions below or above the pictures",
               .needs = "below or above",
               .takes = "below or above",
               .settingsKey = "LayoutCaptionPlace",
               .panel = Panel::kLayout,
               .read =
                   [](R& o, const V& v, E&) {
                     const auto place = ParseCaptionPlace(v.text);
                     if (place) o.layout.captions.place = *place;
                     return place.has_value();
                   },
               .write = [](const R& o) { return CaptionPlaceName(o.layout.captions.place); }});
  t.push_back({.name = "caption-font",
               .kind = K::kText,
               .placeholder = "FAMILY",
               .help = "the font family of the captions (default: the desktop's sans-serif); "
                       "characters it lacks are drawn with another font that has them",
               .summary = "the captions' font family",
               .needs = "a font family",
               .settingsKey = "LayoutCaptionFont",
               .panel = Panel::kLayout,
               .read =
                   [](R& o, const V& v, E&) {
                     // Refuses an empty name. An empty font is still what write gives when none
                     // was set; read back from the settings, it is refused and ReadSettings keeps
                     // the font it had.
                     o.layout.captions.font = v.text;
                     return !v.text.empty();
                   },
               .write = [](const R& o) { return o.layout.captions.font; }});
  // Unlike most counts here, its low end is a named constant rather than 0 or 1, and so is its
  // high end. The message for a size outside them is built from both by ReadValue, since the entry
  // has no takes text.
  t.push_back({.name = "caption-size",
               .kind = K::kCount,
               .placeholder = "PIXELS",
               .low = kMinCaptionSize,
               .high = kMaxCaptionSize,
               .help = "the captions' size in pixels an em (default 16)",
               .summary = "the captions' size in pixels",
               .needs = "a number of pixels",
               .settingsKey = "LayoutCaptionSize",
               .panel = Panel::kLayout,
               .read = [](R& o, const V& v, E&) { return o.layout.captions.size = v.number, true; },
               .write = [](const R& o) { return std::to_string(o.layout.captions.size); }});
  // The alias gives the option a second long spelling that FindOption accepts. Messages and
  // settings do not depend on which was typed in the table: FlagOf uses the main name and the
  // settings key is the same for both.
  t.push_back({.name = "caption-colour",
               .alias = "caption-color",
               .kind = K::kWord,
               .placeholder = "COLOUR",
               .words = {"black", "white", "gray"},
               .help = "the captions' colour, as for --background (default black; also "
                       "--caption-color)",
               .summary = "the captions' colour",
               .needs = "a colour",
               .takes = "#RRGGBB, #RRGGBBAA, R,G,B or a CSS colour name",
               .settingsKey = "LayoutCaptionColour",
               .panel = Panel::kLayout,
               .read =
                   [](R& o, const V& v, E&) {
                     // The words above are only some of the accepted values: ParseColour also
                     // handles the number forms that takes describes, so the list must not be used
                     // to refuse a colour.
                     const auto colour = ParseColour(v.text);
                     if (colour) o.layout.captions.colour = *colour;
                     return colour.has_value();
                   },
               .write = [](const R& o) { return ColourName(o.layout.captions.colour); }});
  // Reads with the same ParseColour as the caption colour. Whether the output format can hold a
  // transparent background is not judged here, because the format may still be unknown when this
  // option is read.
  t.push_back(
      {.name = "background",
       .kind = K::kWord,
       .placeholder = "COLOUR",
       .words = {"transparent", "white", "black", "gray", "silver", "red", "green", "blue",
                 "yellow"},
       .help =
           "#RRGGBB, #RRGGBBAA, R,G,B, a CSS colour name or transparent (default "
           "240,240,240); transparency needs a PNG, GIF, WebP, TIFF, JPEG XL, AVIF or HEIC output",
       .summary = "background colour",
       .needs = "a colour",
       .takes = "#RRGGBB, #RRGGBBAA, R,G,B, a CSS colour name or transparent",
       .settingsKey = "LayoutBackground",
       .panel = Panel::kLayout,
       .read =
           [](R& o, const V& v, E&) {
             const auto colour = ParseColour(v.text);
             if (colour) o.layout.background = *colour;
             return colour.has_value();
           },
       .write = [](const R& o) { return ColourName(o.layout.background); }});
  // One option, three fields: the mode, the number of pixels and the box. ParseFit and FitName are
  // both given all of them, so a new form of the value has to be added to both for a stored
  // setting to read back. The range given here is not applied by ReadValue, because the kind is a
  // word and not a count.
  t.push_back(
      {.name = "fit",
       .kind = K::kWord,
       .placeholder = "none|largest|smallest|PIXELS|WxH",
       .low = 1,
       .high = kMaxFitPixels,
       .words = {"none", "largest", "smallest"},
       .help = "scale every picture, in proportion, to the largest or smallest height "
               "(horizontal) or width (vertical) of the inputs, or to PIXELS, or to the "
               "largest size inside a WxH box; --reduce applies after it",
       .summary = "scale every picture to a common size",
       .needs = "none, largest, smallest, PIXELS or WxH",
       .takes = "none, largest, smallest, a number of pixels from 1 to " +
                std::to_string(kMaxFitPixels) + " or a box WxH",
       .settingsKey = "LayoutFit",
       .panel = Panel::kLayout,
       .read =
           [](R& o, const V& v, E&) {
             return ParseFit(v.text, o.layout.fit, o.layout.fitPixels, o.layout.fitBox);
           },
       .write =
           [](const R& o) { return FitName(o.layout.fit, o.layout.fitPixels, o.layout.fitBox); }});
  // Two fields describe the cell: cellAuto, and a size that counts when it is set. "auto" gives
  // true and an empty size, "200x150" gives false and 200 by 150, and "none" gives false and an
  // empty size.
  t.push_back({.name = "cell",
               .kind = K::kWord,
               .placeholder = "WxH|auto",
               .low = 1,
               .high = kMaxLayoutSide,
               .words = {"auto", "none"},
               .help = "a grid of equal cells WxH (auto: the largest picture's size), N a row "
                       "with --wrap; each picture scaled down to fit its cell (up too with "
                       "--fit) and placed by --align and --valign",
               .summary = "equal cells, WxH or auto",
               .needs = "WxH or auto",
               .takes = "WxH, auto or none",
               .settingsKey = "LayoutCell",
               .panel = Panel::kLayout,
               .read =
                   [](R& o, const V& v, E&) {
                     const bool none = v.text == "none", automatic = v.text == "auto";
                     const auto size = ParseSize(v.text);
                     // Refused before either field is written, so a mistyped size leaves the
                     // earlier cell in place.
                     if (!none && !automatic && !size) return false;
                     // Both fields are written for each accepted value. Were only the matching one
                     // set, "auto" followed by "200x150" would stay automatic, as write tests
                     // cellAuto first.
                     o.layout.cellAuto = automatic;
                     o.layout.cell = size.value_or(PixelSize{});
                     return true;
                   },
               .write =
                   [](const R& o) {
                     // cellAuto must be tested first: with "auto" the size is empty, and testing
                     // the size first would store "none".
                     return o.layout.cellAuto     ? std::string("auto")
                            : o.layout.cell.Set() ? SizeName(o.layout.cell)
                                                  : std::string("none");
                   }});
  // The counterpart of align on the other axis. In a horizontal layout align moves a picture up
  // and down, and this option moves it left and right within its cell. Both read the same words
  // through ParseAlign.
  t.push_back({.name = "valign",
               .kind = K::kWord,
               .placeholder = "WHERE",
               .words = {"start", "centre", "center", "end"},
               .help = "where a picture sits along its cell, and a part's layout inside --size: "
                       "start (left, top; the default), centre (center) or end",
               .summary = "where a picture sits along its cell",
               .needs = "start, centre or end",
               .takes = "start, centre (center) or end",
               .settingsKey = "LayoutValign",
               .panel = Panel::kLayout,
               .read =
                   [](R& o, const V& v, E&) {
                     const auto align = ParseAlign(v.text);
                     if (align) o.layout.alongAlign = *align;
                     return align.has_value();
                   },
               .write = [](const R& o) { return AlignName(o.layout.alongAlign); }});
  // One switch for two places: it crops pictures to their cells and, when a part size is given,
  // the layout to that part.
  t.push_back({.name = "cell-fill",
               .help = "crop each picture around its centre to fill its cell, and with --size "
                       "crop the layout to cover the part, instead of fitting inside",
               .summary = "crop pictures to fill their cells",
               .settingsKey = "LayoutCellFill",
               .panel = Panel::kLayout,
               .read = [](R& o, const V& v, E&) { return o.layout.cellFill = v.number != 0, true; },
               .write = [](const R& o) { return OnOff(o.layout.cellFill); }});
  // The range is shown in the help and in takes, but ReadValue does not apply it to a text;
  // ParseSize alone decides which sizes are good.
  t.push_back({.name = "size",
               .kind = K::kText,
               .placeholder = "WxH",
               .low = 1,
               .high = kMaxLayoutSide,
               .help = "make each output part exactly WxH: its layout scaled to fit inside the "
                       "margins and placed by --align and --valign, the rest background",
               .summary = "the exact size of each part",
               .needs = "WxH",
               .takes = "WxH, each side from 1 to " + std::to_string(kMaxLayoutSide),
               .settingsKey = "LayoutSize",
               .panel = Panel::kLayout,
               .read =
                   [](R& o, const V& v, E&) {
                     // "none" is accepted besides WxH because write stores that word when no size
                     // is set. It resets the field to an empty size; any other text that does not
                     // parse is refused and the field stays.
                     const auto size = ParseSize(v.text);
                     if (!size && v.text != "none") return false;
                     o.layout.size = size.value_or(PixelSize{});
                     return true;
                   },
               .write =
                   [](const R& o) {
                     return o.layout.size.Set() ? SizeName(o.layout.size) : std::string("none");
                   }});
  // The lowest accepted width is 1, while 0 in the field means not justified, as the test in
  // ClashOf shows. A stored "0" is refused by the count check, so ReadSettings leaves the field as
  // it was.
  t.push_back({.name = "justify",
               .kind = K::kCount,
               .placeholder = "W",
               .low = 1,
               .high = kMaxLayoutSide,
               .help = "scale each row (vertical: column) so that it is exactly W pixels long, "
                       "gaps included; the last of several grid rows keeps its sizes unless it "
                       "is longer",
               .summary = "rows exactly W pixels long",
               .needs = "a number",
               .settingsKey = "LayoutJustify",
               .panel = Panel::kLayout,
               .read = [](R& o, const V& v, E&) { return o.layout.justify = v.number, true; },
               .write = [](const R& o) { return std::to_string(o.layout.justify); }});
  // A third alignment with its own field: align and valign place a picture, this one places a
  // whole row that is shorter than the longest. Setting one does not touch the others.
  t.push_back({.name = "align-rows",
               .kind = K::kWord,
               .placeholder = "WHERE",
               .words = {"start", "centre", "center", "end"},
               .help = "where a grid row (column) shorter than the longest sits: start (the "
                       "default), centre (center) or end",
               .summary = "where a short grid row sits",
               .needs = "start, centre or end",
               .takes = "start, centre (center) or end",
               .settingsKey = "LayoutAlignRows",
               .panel = Panel::kLayout,
               .read =
                   [](R& o, const V& v, E&) {
                     const auto align = ParseAlign(v.text);
                     if (align) o.layout.alignRows = *align;
                     return align.has_value();
                   },
               .write = [](const R& o) { return AlignName(o.layout.alignRows); }});
  // Here 0 is inside the range, so a stored "0" reads back and can replace an earlier number of
  // pictures a row.
  t.push_back({.name = "wrap",
               .kind = K::kCount,
               .placeholder = "N",
               .low = 0,
               .high = kMaxWrap,
               .help = "a grid: N pictures a row, rows stacked downwards (vertical: N a column, "
                       "columns rightwards)",
               .summary = "pictures a grid row",
               .needs = "a number",
               .settingsKey = "LayoutWrap",
               .panel = Panel::kLayout,
               .read = [](R& o, const V& v, E&) { return o.layout.wrap = v.number, true; },
               .write = [](const R& o) { return std::to_string(o.layout.wrap); }});
  // The high end is the largest 32-bit signed integer, so the range sets no limit of its own
  // beyond what the number type can hold. The low end is 1, so "0" is refused with "takes a whole
  // number from 1 to 2147483647".
  t.push_back({.name = "max-size",
               .kind = K::kCount,
               .placeholder = "PIXELS",
               .low = 1,
               .high = INT32_MAX,
               .help = "start a new part before a picture (grid row) that would make the part "
                       "longer than PIXELS along its growth, gaps and margins included",
               .summary = "longest part in pixels",
               .needs = "a number",
               .settingsKey = "LayoutMaxSize",
               .panel = Panel::kLayout,
               .read = [](R& o, const V& v, E&) { return o.layout.maxSize = v.number, true; },
               .write = [](const R& o) { return std::to_string(o.layout.maxSize); }});
  // Counts pictures in a plain strip but rows in a grid: with 3 pictures a row, a value of 2
  // allows 6 pictures in a part. 0 is accepted and can be stored.
  t.push_back({.name = "per-file",
               .kind = K::kCount,
               .placeholder = "N",
               .low = 0,
               .high = kMaxPerFile,
               .help = "start a new part after every N pictures (N rows in a grid)",
               .summary = "pictures a part",
               .needs = "a number",
               .settingsKey = "LayoutPerFile",
               .panel = Panel::kLayout,
               .read = [](R& o, const V& v, E&) { return o.layout.perFile = v.number, true; },
               .write = [](const R& o) { return std::to_string(o.layout.perFile); }});
  // The number is a target, not an exact length: cuts fall in blank bands, so pieces come out
  // shorter or longer than N. The two options after it refine which bands count as blank.
  t.push_back({.name = "slice",
               .kind = K::kCount,
               .placeholder = "N",
               .low = 0,
               .high = kMaxSlice,
               .help = "cut the joined strip again into pieces of about N rows (columns, "
                       "left to right), each cut in the middle of a band of at least 24 blank "
                       "rows (columns) of one colour; pieces are numbered joined-01, joined-02, "
                       "...",
               .summary = "cut the strip into pieces of about N pixels where nothing is drawn",
               .needs = "a number of rows",
               .settingsKey = "LayoutSlice",
               .panel = Panel::kLayout,
               .read = [](R& o, const V& v, E&) { return o.layout.slice = v.number, true; },
               .write = [](const R& o) { return std::to_string(o.layout.slice); }});
  // Refines --slice and is stored whether or not a slice is set, so the value is kept for when
  // slicing is turned on. The help's range of 0 to 255 is written out there, while the check uses
  // kMaxSliceTolerance; a change of one has to reach the other.
  t.push_back(
      {.name = "slice-tolerance",
       .kind = K::kCount,
       .placeholder = "LEVELS",
       .low = 0,
       .high = kMaxSliceTolerance,
       .help = "with --slice, how far (0 to 255 levels, each channel) a pixel of a "
               "blank row (column) may differ from its colour (default 16)",
       .summary = "levels a blank row (column) may stray from its colour",
       .needs = "a number of levels",
       .settingsKey = "LayoutSliceTolerance",
       .panel = Panel::kLayout,
       .read = [](R& o, const V& v, E&) { return o.layout.sliceTolerance = v.number, true; },
       .write = [](const R& o) { return std::to_string(o.layout.sliceTolerance); }});
  // Leaves the same number of pixels out at both ends: with 20, a row 1000 pixels wide is tested
  // over its middle 960.
  t.push_back({.name = "slice-ignore",
               .kind = K::kCount,
               .placeholder = "PIXELS",
               .low = 0,
               .high = kMaxSliceIgnore,
               .help = "with --slice, leave PIXELS at each end of a row (column) out of the "
                       "blank test",
               .summary = "pixels at each side left out of the blank test",
               .needs = "a number of pixels",
               .settingsKey = "LayoutSliceIgnore",
               .panel = Panel::kLayout,
               .read = [](R& o, const V& v, E&) { return o.layout.sliceIgnore = v.number, true; },
               .write = [](const R& o) { return std::to_string(o.layout.sliceIgnore); }});
  // Like the caption colour, it has an alias for the other spelling. Its three words are repeated
  // in words, needs, takes and the help, and the value is judged by ParseColourSpace, so a further
  // choice has to be added in each of them.
  t.push_back({.name = "colour-space",
               .alias = "color-space",
               .kind = K::kWord,
               .placeholder = "auto|srgb|none",
               .words = {"auto", "srgb", "none"},
               .help = "what the output's colours mean (also --color-space): auto (the default) "
                       "keeps the one colour profile that all tagged pictures share and embeds "
                       "it, else converts into sRGB; srgb always converts into sRGB; none copies "
                       "the numbers as stored and writes no profile",
               .summary = "what the output colours mean",
               .needs = "auto, srgb or none",
               .takes = "auto, srgb or none",
               .settingsKey = "LayoutColourSpace",
               .panel = Panel::kLayout,
               .read =
                   [](R& o, const V& v, E&) {
                     const auto space = ParseColourSpace(v.text);
                     if (space) o.layout.colourSpace = *space;
                     return space.has_value();
                   },
               .write = [](const R& o) { return ColourSpaceName(o.layout.colourSpace); }});
  t.push_back({.name = "list",
               .letter = 'l',
               .kind = K::kFile,
               .placeholder = "FILE",
               .help =
                   "add the paths in FILE, one a line (\"path<TAB>caption\" gives a picture its "
                   "own caption); \"-\" reads them from standard input; may be given more "
                   "than once",
               .summary = "add the paths listed in a file, - for standard input",
               .needs = "a file (\"-\" for standard input)",
               .read = [](R& o, const V& v, E& why) {
                 // "-" stands for the stream the caller passed to ReadValue. Without one, input is
                 // null and the option is refused with a reason instead of being dereferenced. A
                 // file really called "-" can be given as "./-".
                 if (v.text == "-") {
                   if (v.input && ReadList(*v.input, o)) return true;
                   why = "cannot read the standard input";
                   return false;
                 }
                 // An unopened stream tests false, so a missing file and a failed read end in the
                 // same message. The reason starts with "cannot", not "takes ", so ReadValue
                 // returns it without the flag in front.
                 std::ifstream list(v.text);
                 if (list && ReadList(list, o)) return true;
                 why = "cannot read the list \"" + v.text + "\"";
                 return false;
               }});
  // Turns stitching on in the layout; the reader records the wish and nothing more. Because it has
  // a settings key and a write function, the choice is kept with the other layout options.
  t.push_back({.name = "stitch",
               .letter = 's',
               .help = "screenshots of a scrolled page: remove the rows (or, left to right, the "
                       "columns) that neighbouring pictures repeat, and the fixed header and "
                       "footer (with their shadows) everywhere but at the start and the end; "
                       "scrollbars do not hinder it",
               .summary = "remove what neighbouring screenshots repeat",
               .settingsKey = "LayoutStitch",
               .panel = Panel::kLayout,
               .read = [](R& o, const V& v, E&) { return o.layout.stitch = v.number != 0, true; },
               .write = [](const R& o) { return OnOff(o.layout.stitch); }});
  // Has no settings key and no write function, so the file's name lasts for one run, while the
  // form of the map, read by the next option, can be stored.
  t.push_back({.name = "map",
               .kind = K::kFile,
               .placeholder = "FILE",
               .help = "write with the output a map of where each picture sits in it, put in "
                       "place with the picture: the plan as --dry-run=json gives it, or with a "
                       ".css name a class a picture; see --map-format",
               .summary = "write a map of where each picture sits",
               .needs = "a file",
               .read = [](R& o, const V& v, E&) {
                 o.mapFile = v.text;
                 return !v.text.empty();
               }});
  t.push_back({.name = "map-format",
               .kind = K::kWord,
               .placeholder = "FORM",
               .words = {"json", "css", "texturepacker"},
               .help = "the form of the --map: json (the plan), css (a class a picture, with "
                       "background-position, width and height) or texturepacker (the JSON hash "
                       "of frames that game engines load); the default follows the extension",
               .summary = "the form of the map",
               .needs = "json, css or texturepacker",
               .takes = "json, css or texturepacker",
               .settingsKey = "LayoutMap",
               .panel = Panel::kLayout,
               .read =
                   [](R& o, const V& v, E&) {
                     // "none", as the window stores no map.
                     o.layout.mapFormat = ParseMapFormat(v.text);
                     // The field is assigned before the text is judged: "css" sets it, "none"
                     // clears it and is accepted, and a mistyped word clears it too but is
                     // refused. ReadSettings is not affected by the last case, as it reads into a
                     // copy.
                     return o.layout.mapFormat.has_value() || v.text == "none";
                   },
               .write =
                   [](const R& o) {
                     return o.layout.mapFormat ? MapFormatName(*o.layout.mapFormat)
                                               : std::string("none");
                   }});
  // Changes the run as a whole and not the layout, so it writes to RunOptions directly and has no
  // settings key.
  t.push_back({.name = "each",
               .help = "every folder in the trees of the FOLDERs given that holds pictures is a "
                       "chapter, joined (and sliced) on its own into a folder at the same place "
                       "under the output folder; chapters run side by side, and one that fails "
                       "leaves the others to go on",
               .summary = "join every folder of pictures on its own",
               .read = [](R& o, const V& v, E&) { return o.each = v.number != 0, true; }});
  t.push_back({.name = "dry-run",
               .kind = K::kOptional,
               .placeholder = "[=json]",
               .words = {"json"},
               .help = "plan the run and write nothing: print a line per output file (NAME "
                       "WIDTHxHEIGHT BITS PICTURES), or with =json the whole plan as JSON",
               .summary = "plan the run and write nothing",
               .takes = "json (--dry-run=json)",
               .read = [](R& o, const V& v, E&) {
                 // Three texts are accepted: "json" gives the whole plan, while "text" and "1"
                 // give the lines. Anything else, such as "--dry-run=xml", is refused with the
                 // takes text, "takes json (--dry-run=json)".
                 const bool json = v.text == "json";
                 if (!json && v.text != "text" && v.text != "1") return false;
                 o.dryRun = json ? R::DryRun::kJson : R::DryRun::kLines;
                 return true;
               }});
  // The high end is far past any machine's cores: a number beyond it is a slip of the keyboard.
  t.push_back({.name = "threads",
               .kind = K::kCount,
               .placeholder = "N",
               .low = 1,
               .high = 1024,
               .help = "use N threads (default: the cores the process may use); 1 runs "
                       "everything on one thread, with the same pixels",
               .summary = "the threads the run may use",
               .needs = "a number",
               .read = [](R& o, const V& v, E&) { return o.threads = v.number, true; }});
  // The sense is reversed: quiet "1" makes progress false, and "0" makes it true.
  t.push_back({.name = "quiet",
               .letter = 'q',
               .help = "show no progress bar",
               .summary = "show no progress bar",
               .read = [](R& o, const V& v, E&) { return o.progress = !v.number, true; }});
  // This entry and the two after it have a role and no read function. ReadValue accepts them
  // without changing the options, so the caller must act on the role itself. The shell's name is
  // not checked by ReadValue either.
  t.push_back({.name = "completion",
               .kind = K::kWord,
               .placeholder = "SHELL",
               .words = {"bash", "zsh", "fish"},
               .help = "print the completion script for bash, zsh or fish and exit",
               .summary = "print the completion script for a shell",
               .needs = "bash, zsh or fish",
               .takes = "bash, zsh or fish",
               .role = Role::kCompletion});
  // HelpFlag finds this entry by its role, not by its name, so the flag can be renamed here alone.
  t.push_back({.name = "help",
               .letter = 'h',
               .help = "show this help and exit",
               .summary = "show the help",
               .role = Role::kHelp});
  t.push_back({.name = "version",
               .letter = 'V',
               .help = "show the version and exit",
               .summary = "show the version",
               .role = Role::kVersion});
  return t;
}

}  // namespace

// Built on the first call and kept until the program ends; C++ makes that first call safe when
// several threads race for it. As the vector is const and is not rebuilt, spans and the pointers
// that FindOption returns from it stay valid.
std::span<const Option> TheOptions() {
  static const std::vector<Option> table = MakeTable();
  return table;
}

// Returns the first entry that matches, or null, so a letter or name used twice would hide the
// later entry. The flag must come without its value: "--gap=4" matches nothing, since the whole
// text after the dashes is compared.
const Option* FindOption(std::span<const Option> table, std::string_view flag) {
  for (const Option& option : table) {
    // Exactly one dash and one letter: "-q" matches, but the bundle "-qv" does not and has to be
    // split by the caller. Letters are case-sensitive, as "-o" and "-O" are different options. The
    // test for 0 skips entries with no letter.
    if (flag.size() == 2 && flag[0] == '-' && option.letter != 0 && flag[1] == option.letter) {
      return &option;
    }
    if (flag.size() > 2 && flag.substr(0, 2) == "--") {
      const std::string_view name = flag.substr(2);
      // The alias is tested for null first, since comparing a string_view with a null pointer is
      // undefined.
      if (name == option.name || (option.alias && name == option.alias)) return &option;
    }
  }
  return nullptr;
}

// Returns a reference, so there is no way to answer "not found": the key must be one the given
// table has. Entries without a key are skipped before the comparison.
const Option& OptionWithKey(std::string_view settingsKey, std::span<const Option> table) {
  for (const Option& option : table) {
    if (option.settingsKey && settingsKey == option.settingsKey) return option;
  }
  // A dialog that asks for a key the table lacks is a mistake of ours, found by its tests.
  std::abort();
}

// Gives the long form under the main name, so an option reached through its letter or alias is
// named the same way as any other.
std::string FlagOf(const Option& option) {
  return std::string("--") + option.name;
}

// Returns an empty text on success, otherwise the message to show, which names the option by the
// flag passed in. The kind is checked first and the entry's reader runs after it, so a count
// reaches the reader already within its range. On a refusal the options may have changed, as some
// readers store before they judge; a caller that must keep the old values passes a copy.
std::string ReadValue(const Option& option, const std::string& flag, const std::string& text,
                      RunOptions& options, std::istream* input) {
  Value value{text, 0, input};
  const auto bad = [&](const std::string& why) {
    return flag + " " + why + ", not \"" + text + "\"";
  };
  // A switch takes "1" or "0" and nothing else. These are the texts WriteSettings stores through
  // OnOff, so switches from the command line and from the settings go through the same test.
  if (option.kind == ValueKind::kNone) {
    if (text != "1" && text != "0") return flag + " takes no value";
    value.number = text == "1";
  } else if (option.kind == ValueKind::kCount) {
    // Kinds other than a switch and a count skip the number, which stays 0; their readers work
    // from the text.
    const auto number = ParseCount(text, option.low, option.high);
    if (!number) {
      // The entry's own wording is used if it has one, otherwise the range is spelled out:
      // "--quality takes a whole number from 1 to 100, not "0"".
      return bad(!option.takes.empty() ? "takes " + option.takes
                                       : "takes a whole number from " + std::to_string(option.low) +
                                             " to " + std::to_string(option.high));
    }
    value.number = *number;
  }
  // Entries with a role instead of a reader end here as accepted, with the options untouched.
  if (!option.read) return {};
  std::string error;
  if (option.read(options, value, error)) return {};
  // A reason of the reader's own: what the value should be, or what failed ("cannot read ...").
  if (!error.empty()) return error.rfind("takes ", 0) == 0 ? flag + " " + error : error;
  // No reason from the reader: the entry's takes text is quoted with the value, as in "--align
  // takes start, centre (center) or end, not "left"". Entries without one fall back to needs
  // below, which leaves the value out; an empty --output is answered that way.
  if (!option.takes.empty()) return bad("takes " + option.takes);
  return flag + " needs " + option.needs;
}

// Run it once all options are read: each clash involves two options that may come in either order,
// so neither reader could judge it alone. It returns the first clash found, or an empty text.
std::string ClashOf(const RunOptions& options) {
  if (options.output == "-" && options.format.empty()) {
    return "--output - needs --format, which names what standard output takes";
  }
  if (options.layout.Cells() && options.layout.justify > 0) {
    return "--cell and --justify cannot go together: cells keep one size";
  }
  return {};
}

// Looks the flag up by role, so messages that point to the help follow the table. The result is
// empty if no entry has that role.
std::string HelpFlag() {
  for (const Option& option : TheOptions()) {
    if (option.role == Role::kHelp) return FlagOf(option);
  }
  return {};
}

std::string PartOptionsHint() {
  // Names two entries of the table as fixed text: renaming either of them there means changing it
  // here as well.
  return "--max-size, --per-file";
}

// Reads the entries of one panel in table order, each through the same ReadValue as the command
// line. stored answers nothing for a key that was not saved, and the option then keeps the value
// it came with.
void ReadSettings(std::span<const Option> table, Panel panel,
                  const std::function<std::optional<std::string>(const char* key)>& stored,
                  RunOptions& options) {
  for (const Option& option : table) {
    if (option.panel != panel || !option.settingsKey) continue;
    const auto text = stored(option.settingsKey);
    if (!text) continue;
    // A stored value that does not read leaves the option as it was.
    RunOptions trial = options;
    // The copy matters because a reader may change a field and then refuse the text, as the map
    // format does; only a successful trial replaces the options. The settings key stands in for
    // the flag in a message that is dropped here.
    if (ReadValue(option, option.settingsKey, *text, trial).empty()) options = std::move(trial);
  }
}

// Stores all writable options of the panel, including those still at their defaults, so a value
// changed back to its default overwrites the old one. An entry with a key but no write function
// would be read from the settings and not stored.
void WriteSettings(std::span<const Option> table, Panel panel, const RunOptions& options,
                   const std::function<void(const char* key, const std::string& text)>& store) {
  for (const Option& option : table) {
    if (option.panel == panel && option.settingsKey && option.write) {
      store(option.settingsKey, option.write(options));
    }
  }
}

}  // namespace jx::options
