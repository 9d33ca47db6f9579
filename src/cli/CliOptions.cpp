#include "cli/CliOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>

#include "join/host/StartJoining.h"
#include "join/output/OutputFormat.h"
#include "join/plan/PathNames.h"
#include "platform/files/AddFolder.h"
#include "platform/files/FileSystem.h"
#include "platform/files/WritableFolder.h"

namespace jx::cli {

namespace {

bool ReadList(std::istream& in, std::vector<std::string>& files) {
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // lists written on Windows
    if (!line.empty()) files.push_back(line);
  }
  return !in.bad();
}

// A whole number from 1 to 100 and nothing else.
bool ParsePercent(const std::string& text, std::int32_t& percent) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < 1 || value > 100) return false;
  percent = value;
  return true;
}

// Far past any machine's cores: a number beyond it is a slip of the keyboard.
constexpr std::int32_t kMaxThreads = 1024;

CliOptions UsageError(std::string message) {
  CliOptions options;
  options.action = CliOptions::Action::kUsageError;
  options.error = std::move(message);
  return options;
}

}  // namespace

CliOptions ParseCommandLine(const std::vector<std::string>& args, std::istream& input) {
  CliOptions options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      options.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" as well as "--name value".
    std::string value;
    bool inlineValue = false;
    if (arg.rfind("--", 0) == 0) {
      const auto eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg.resize(eq);
        inlineValue = true;
      }
    }
    auto takeValue = [&](std::string& out) {
      if (inlineValue) {
        out = value;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    auto noValue = [&] { return !inlineValue; };

    if ((arg == "-h" || arg == "--help") && noValue()) {
      options.action = CliOptions::Action::kHelp;
      return options;
    }
    if ((arg == "-V" || arg == "--version") && noValue()) {
      options.action = CliOptions::Action::kVersion;
      return options;
    }
    if ((arg == "-v" || arg == "--vertical") && noValue()) {
      options.vertical = true;
    } else if ((arg == "-H" || arg == "--horizontal") && noValue()) {
      options.vertical = false;
    } else if ((arg == "-s" || arg == "--stitch") && noValue()) {
      options.layout.stitch = true;
    } else if ((arg == "-q" || arg == "--quiet") && noValue()) {
      options.progress = false;
    } else if (arg == "-r" || arg == "--reduce") {
      std::string text;
      if (!takeValue(text)) return UsageError(arg + " needs a percentage");
      if (!ParsePercent(text, options.percent)) {
        return UsageError(arg + " takes a whole percentage from 1 to 100, not \"" + text + "\"");
      }
      options.reduce = true;
    } else if (arg == "--quality") {
      std::string text;
      if (!takeValue(text)) return UsageError(arg + " needs a number from 1 to 100");
      std::int32_t quality = 0;
      if (!ParsePercent(text, quality)) {
        return UsageError(arg + " takes a whole number from 1 to 100, not \"" + text + "\"");
      }
      options.quality = quality;
    } else if (arg == "--dry-run") {
      if (!inlineValue || value == "text") {
        options.dryRun = CliOptions::DryRun::kLines;
      } else if (value == "json") {
        options.dryRun = CliOptions::DryRun::kJson;
      } else {
        return UsageError(arg + " takes json (--dry-run=json), not \"" + value + "\"");
      }
    } else if (arg == "--threads") {
      std::string text;
      if (!takeValue(text)) return UsageError(arg + " needs a number");
      const auto number = ParseCount(text, 1, kMaxThreads);
      if (!number) {
        return UsageError(arg + " takes a whole number from 1 to " + std::to_string(kMaxThreads) +
                          ", not \"" + text + "\"");
      }
      options.threads = *number;
    } else if (arg == "--lossless" && noValue()) {
      options.lossless = true;
    } else if (arg == "-o" || arg == "--output-folder") {
      if (!takeValue(options.folder)) return UsageError(arg + " needs a folder");
    } else if (arg == "-O" || arg == "--output") {
      if (!takeValue(options.output) || options.output.empty()) {
        return UsageError(arg + " needs a file (\"-\" for standard output)");
      }
    } else if (arg == "-f" || arg == "--format") {
      if (!takeValue(options.format)) return UsageError(arg + " needs an extension");
      // Letters and digits only, so the output name stays inside the folder.
      const bool plain = !options.format.empty() && options.format.size() <= 16 &&
                         std::all_of(options.format.begin(), options.format.end(),
                                     [](unsigned char c) { return std::isalnum(c) != 0; });
      if (!plain) return UsageError(arg + " takes an extension of letters and digits, such as png");
    } else if (arg == "--align") {
      std::string text;
      if (!takeValue(text)) return UsageError(arg + " needs start, centre or end");
      const auto align = ParseAlign(text);
      if (!align)
        return UsageError(arg + " takes start, centre (center) or end, not \"" + text + "\"");
      options.layout.align = *align;
    } else if (arg == "--colour-space" || arg == "--color-space") {
      std::string text;
      if (!takeValue(text)) return UsageError(arg + " needs auto, srgb or none");
      const auto space = ParseColourSpace(text);
      if (!space) return UsageError(arg + " takes auto, srgb or none, not \"" + text + "\"");
      options.layout.colourSpace = *space;
    } else if (arg == "--gap" || arg == "--margin" || arg == "--wrap" || arg == "--per-file" ||
               arg == "--max-size") {
      std::string text;
      if (!takeValue(text)) return UsageError(arg + " needs a number");
      struct Range {
        std::int32_t* value;
        std::int32_t low, high;
      };
      LayoutChoices& l = options.layout;
      const Range range = arg == "--gap"        ? Range{&l.gap, 0, kMaxGap}
                          : arg == "--margin"   ? Range{&l.margin, 0, kMaxMargin}
                          : arg == "--wrap"     ? Range{&l.wrap, 0, kMaxWrap}
                          : arg == "--per-file" ? Range{&l.perFile, 0, kMaxPerFile}
                                                : Range{&l.maxSize, 1, INT32_MAX};
      const auto number = ParseCount(text, range.low, range.high);
      if (!number) {
        return UsageError(arg + " takes a whole number from " + std::to_string(range.low) + " to " +
                          std::to_string(range.high) + ", not \"" + text + "\"");
      }
      *range.value = *number;
    } else if (arg == "--background") {
      std::string text;
      if (!takeValue(text)) return UsageError(arg + " needs a colour");
      const auto colour = ParseColour(text);
      if (!colour) {
        return UsageError(arg +
                          " takes #RRGGBB, #RRGGBBAA, R,G,B, a CSS colour name or "
                          "transparent, not \"" +
                          text + "\"");
      }
      options.layout.background = *colour;
    } else if (arg == "--fit") {
      std::string text;
      if (!takeValue(text)) return UsageError(arg + " needs none, largest, smallest or PIXELS");
      if (!ParseFit(text, options.layout.fit, options.layout.fitPixels)) {
        return UsageError(arg + " takes none, largest, smallest or a number of pixels from 1 to " +
                          std::to_string(kMaxFitPixels) + ", not \"" + text + "\"");
      }
    } else if (arg == "-l" || arg == "--list") {
      std::string name;
      if (!takeValue(name)) return UsageError(arg + " needs a file (\"-\" for standard input)");
      if (name == "-") {
        if (!ReadList(input, options.files)) return UsageError("cannot read the standard input");
      } else {
        std::ifstream list(name);
        if (!list || !ReadList(list, options.files)) {
          return UsageError("cannot read the list \"" + name + "\"");
        }
      }
    } else {
      return UsageError("unknown option \"" + args[i] + "\"");
    }
  }
  if (options.output == "-" && options.format.empty()) {
    return UsageError("--output - needs --format, which names what standard output takes");
  }
  return options;
}

JoinRequest RequestFromOptions(const CliOptions& options) {
  JoinRequest request;
  request.inputs = options.files;
  request.vertical = options.vertical;
  request.reduced = options.reduce;
  request.percent = options.percent;
  request.choices = options.layout;
  request.quality = options.quality;
  request.lossless = options.lossless;
  request.threads = options.threads;
  if (options.output.empty()) {
    request.outputFile = OutputFileName(
        options.folder, options.format.empty()
                            ? (options.files.empty() ? std::string() : options.files.front())
                            : "joined." + options.format);
  } else {
    request.outputFile = options.output;
    request.format = options.format;
    request.toStandardOutput = options.output == "-";
  }
  return request;
}

std::string OutputFolderOf(const CliOptions& options) {
  if (options.output.empty()) return options.folder;
  if (options.output == "-") return ".";
  const auto slash = options.output.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : options.output.substr(0, slash);
}

std::string OutputFolderRefusal(const CliOptions& options) {
  const std::string folder = OutputFolderOf(options);
  if (!FolderExists(folder)) return kNoFolderMessage;
  if (options.output == "-") return {};
  const std::string problem = files::FolderWriteProblem(folder);
  return problem.empty() ? std::string() : NotWritableMessage(problem);
}

void ExpandFolders(CliOptions& options) {
  files::FileSystem& fs = files::TheRealFileSystem();
  std::vector<std::string> expanded;
  for (const std::string& file : options.files) {
    const std::optional<files::FileStatus> status = fs.Status(file);
    if (!status || status->kind != files::FileKind::kDirectory) {
      expanded.push_back(file);
      continue;
    }
    // What fails inside the folder is left out, as it is from a dropped folder.
    const files::ScanStep quiet = [](int, const std::function<void()>& body) {
      try {
        body();
      } catch (const std::exception&) {
      }
    };
    files::ScanFolderTree(
        fs, file, "*.*", [] { return true; }, [] { return false; }, quiet,
        [&](const std::string& path) { expanded.push_back(path); });
  }
  options.files = std::move(expanded);
}

std::string LayoutRefusalFor(const CliOptions& options) {
  if (options.files.empty()) return {};
  const OutputKind kind = OutputKindOf(RequestFromOptions(options));
  return LayoutRefusal(options.layout, options.vertical, VerticalLimitOf(kind), HoldsAlpha(kind));
}

std::string HelpText() {
  return R"(Usage: juxtaplex-join [OPTION]... FILE|FOLDER...
Join pictures edge to edge into one picture.

The pictures (BMP, JPEG, GIF, PNG, WebP, HEIF/HEIC, AVIF or TIFF files) are
placed in the order given: left to right with their tops aligned, or top to
bottom with their left edges aligned. A FOLDER adds the files of its tree, as
a folder dropped on the window does.
The result is written as "joined." plus the extension of the first FILE, in the
output folder; a first FILE without an extension gives joined.bmp.

Options:
  -H, --horizontal          left to right, tops aligned (the default)
  -v, --vertical            top to bottom, left edges aligned
  -r, --reduce PERCENT      scale every picture to PERCENT (1 to 100) of its size
  -o, --output-folder DIR   write into DIR (default: the current directory);
                            the folder must exist
  -O, --output FILE         write FILE (parts: FILE-1.EXT, FILE-2.EXT, ...);
                            its extension gives the format unless --format
                            is given; "-" writes a one-part result to
                            standard output in the format --format names
  -f, --format EXT          write joined.EXT (jpg, png, gif, webp, tiff, bmp,
                            ...) instead of taking the extension of the first
                            FILE
  --quality N               JPEG and lossy WebP quality, 1 to 100 (default 85)
  --lossless                write a WebP losslessly
  --align WHERE             where a picture sits across its row (column):
                            start (top, left; the default), centre (center)
                            or end (bottom, right)
  --gap N                   N pixels of background between neighbouring
                            pictures and between grid rows (columns); with
                            --stitch only between pictures not stitched
  --margin N                N pixels of background around each output part
  --background COLOUR       #RRGGBB, #RRGGBBAA, R,G,B, a CSS colour name or
                            transparent (default 240,240,240); transparency
                            needs a PNG, GIF, WebP or TIFF output
  --fit none|largest|smallest|PIXELS
                            scale every picture, in proportion, to the
                            largest or smallest height (horizontal) or width
                            (vertical) of the inputs, or to PIXELS; --reduce
                            applies after it
  --wrap N                  a grid: N pictures a row, rows stacked downwards
                            (vertical: N a column, columns rightwards)
  --max-size PIXELS         start a new part before a picture (grid row) that
                            would make the part longer than PIXELS along its
                            growth, gaps and margins included
  --per-file N              start a new part after every N pictures (N rows
                            in a grid)
  --colour-space auto|srgb|none
                            what the output's colours mean (also
                            --color-space): auto (the default) keeps the one
                            colour profile that all tagged pictures share
                            and embeds it, else converts into sRGB; srgb
                            always converts into sRGB; none copies the
                            numbers as stored and writes no profile
  -l, --list FILE           add the paths in FILE, one a line; "-" reads them
                            from standard input; may be given more than once
  -s, --stitch              screenshots of a scrolled page: remove the rows (or,
                            left to right, the columns) that neighbouring
                            pictures repeat, and the fixed header and footer
                            (with their shadows) everywhere but at the start
                            and the end; scrollbars do not hinder it
  --dry-run[=json]          plan the run and write nothing: print a line per
                            output file (NAME WIDTHxHEIGHT BITS PICTURES),
                            or with =json the whole plan as JSON
  --threads N               use N threads (default: the cores the process may
                            use); 1 runs everything on one thread, with the
                            same pixels
  -q, --quiet               show no progress bar
  -h, --help                show this help and exit
  -V, --version             show the version and exit
  --                        end of options: what follows are file names

Output by extension of the first FILE:
  jpg, jpeg, jpe, jfif      JPEG at quality 85 (or --quality)
  png                       PNG (a palette PNG when every input has 8 bits per
                            pixel or fewer)
  gif                       GIF (at 24 bits the colours are first reduced to an
                            optimal 8-bit palette)
  webp                      WebP, lossy at quality 85 (or --quality), or
                            lossless with --lossless
  anything else             an uncompressed BMP file
The colour depth of the output is that of the deepest input: 1, 4 or 8 bits
per pixel when no input has more, otherwise 24.

Parts: a left-to-right strip is never 16384 pixels wide or wider; a picture
that would make it so starts a new part, and the parts are written as
joined-1, joined-2, ... with the same extension (no file named joined.<ext> is
then written). A top-to-bottom JPEG, GIF or WebP is cut the same way before it
passes 65500 (GIF: 65535, WebP: 16383) pixels in height. A WebP holds at most
16383 x 16383 pixels: a single picture larger than that is reported when it is
encoded. A grid grows across the layout, so its parts are cut between rows
(columns): a horizontal grid by the format's height limit, a vertical one below
16384 pixels wide. --max-size sets the limit instead (a format's own limit
still holds), --per-file cuts by count. An existing output file of the same
name is replaced.

With --stitch, two neighbouring pictures are cut only when they are as wide
(left to right: as high) as each other and the rows they share are found beyond
doubt; any other pair is joined as it is, and a line on standard error says so:
  juxtaplex-join: not stitched: a.png and b.png: no overlap found
Other reasons: the overlap is ambiguous (blank space or rows that repeat across
all of it), a sidebar stays in place while the page scrolls, nothing scrolled.
This is no failure: the exit status stays 0.
--gap applies only between pictures that were not stitched.

A file that cannot be read is reported and left out; the other pictures are
still joined. Reports go to standard error as:
  Application Error: <description>
  in Juxtaplex2017/04/05.<routine> at line <step>

  Please email screenshot of this message to <support address>

On a terminal a progress bar with the file being processed is shown on
standard error; when standard error is not a terminal there is none. The
names of the files written, then "Done.", go to standard output.

Exit status:
  0    the pictures were joined and every step succeeded
  1    the run finished, but some step failed (see the reports)
  2    bad usage, "No files added." (no FILE given),
       "Folder does not exist. Please select another folder.",
       "Cannot write in this folder (REASON). Please select another folder."
       or layout options the output cannot take (refused before anything is
       read)
  130  interrupted (Ctrl-C): parts already written stay, nothing else is left

Examples:
  juxtaplex-join a.jpg b.jpg c.jpg
  juxtaplex-join --vertical --reduce 25 -o out/ *.png
  juxtaplex-join --wrap 3 --gap 8 --align centre --background white *.png
  find shots -name '*.png' | sort | juxtaplex-join -v --list -
  juxtaplex-join --vertical --stitch scrolled-*.png
)";
}

}  // namespace jx::cli
