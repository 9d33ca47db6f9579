/*
 * Turns the events of a run into terminal text, with results on one stream and the progress bar,
 * reports and plain lines on the other. Both streams may be the same terminal, so a method that
 * prints a line first erases the bar through ClearBar, and the next picture draws it again. Failed
 * and Report also raise the report count, which callers turn into the exit status; the plain lines
 * leave it alone. The request is held by reference and must outlive the object.
 */
#include "cli/CliEvents.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "join/host/ReportSteps.h"
#include "join/host/StartJoining.h"
#include "join/plan/PathNames.h"
#include "platform/core/RuntimeError.h"
#include "platform/picture/PictureFile.h"

namespace jx::cli {

namespace {

// The ioctl fails when the stream is not a terminal, and some terminals answer with a width of 0;
// both fall back to 80 columns.
int TerminalColumns(std::FILE* f) {
  winsize size{};
  if (::ioctl(::fileno(f), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

// Control characters in a file name would move the cursor or worse; they are shown as "?".
std::string Printable(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 names, would
    // compare as negative and turn into "?".
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

CliEvents::CliEvents(const JoinRequest& request, std::FILE* out, std::FILE* err, bool showBar)
    : request_(request), out_(out), err_(err), showBar_(showBar) {}

CliEvents::~CliEvents() {
  ClearBar();
}

void CliEvents::ClearBar() {
  // Without a bar on screen nothing is written, so a redirected error stream gets no escape codes
  // from here.
  if (!barShown_) return;
  std::fputs("\r\033[K", err_);
  std::fflush(err_);
  barShown_ = false;
}

void CliEvents::PictureStarted(std::size_t index, std::size_t count) {
  // The index is checked here because it is used below to look up the file name.
  if (!showBar_ || index >= request_.inputs.size()) return;
  const double value =
      static_cast<double>(index + 1) / static_cast<double>(std::max<std::size_t>(count, 1)) * 100;
  // One column stays free so that the line does not wrap; the carriage return goes back only to
  // the start of the last row. On 80 columns this gives 79 and a bar of 26 cells.
  const int columns = std::max(TerminalColumns(err_) - 1, 20);
  const int barWidth = std::min(30, columns / 3);
  const double clamped = std::clamp(value, 0.0, 100.0);
  // For index 2 of 8 the value is 37.5, so 9.75 of 26 cells rounds to 10 filled, while the number
  // beside it is cut down to 37%.
  const int filled = static_cast<int>(std::lround(clamped / 100.0 * barWidth));
  std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(barWidth - filled), '.') + "] ";
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%% ", static_cast<int>(clamped));
  line += percent;
  line += Printable("Processing: " + FileNameOf(request_.inputs[index]));
  // Only the end of the file name is lost here: at the least width of 20 the bar takes 6 cells,
  // and bar and percentage together 14 characters.
  if (static_cast<int>(line.size()) > columns) line.resize(static_cast<std::size_t>(columns));
  std::fputs("\r\033[K", err_);
  std::fputs(line.c_str(), err_);
  std::fflush(err_);
  barShown_ = true;
}

void CliEvents::Failed(const Diagnostic& d) {
  const ErrorReport report{d.error.Number(), d.error.Source(), d.error.Description(), kJoinLocation,
                           JoinStepOf(d, request_.vertical)};
  if (d.error.Reason().empty()) {
    Report(report);
    return;
  }
  // The codec's or the system's own words go on the line after the description.
  std::string lines = ReportLines(report);
  // ReportLines ends its text with a line break, so the search finds one, and Printable has
  // removed any from the description itself. The insertion therefore cannot split the description.
  lines.insert(lines.find('\n') + 1, "Reason: " + Printable(d.error.Reason()) + "\n");
  ++reports_;
  ClearBar();
  std::fputs(lines.c_str(), err_);
  std::fflush(err_);
}

void CliEvents::Message(const std::string& text) {
  ClearBar();
  std::fprintf(err_, "%s\n", text.c_str());
  std::fflush(err_);
}

void CliEvents::Done() {
  ClearBar();
  std::fprintf(out_, "%s\n", kDoneMessage);
  std::fflush(out_);
}

void CliEvents::NotStitched(const std::string& first, const std::string& second,
                            const std::string& reason) {
  ClearBar();
  std::fprintf(err_, "juxtaplex-join: not stitched: %s and %s: %s\n",
               Printable(platform::PictureDisplayName(first)).c_str(),
               Printable(platform::PictureDisplayName(second)).c_str(), reason.c_str());
  std::fflush(err_);
}

void CliEvents::CutForced(const std::string& file, std::int32_t line) {
  ForcedCut(file, "row", line);
}

void CliEvents::ColumnCutForced(const std::string& file, std::int32_t column) {
  ForcedCut(file, "column", column);
}

void CliEvents::ForcedCut(const std::string& file, const char* line, std::int32_t at) {
  ClearBar();
  std::fprintf(err_,
               "juxtaplex-join: no blank band within reach: %s starts at %s %d, the least "
               "drawn one\n",
               Printable(platform::PictureDisplayName(file)).c_str(), line, static_cast<int>(at));
  std::fflush(err_);
}

void CliEvents::ColourProfileIgnored(const std::string& path, const std::string& reason) {
  ClearBar();
  std::fprintf(err_, "juxtaplex-join: %s: colours read as sRGB: %s\n",
               Printable(platform::PictureDisplayName(path)).c_str(), reason.c_str());
  std::fflush(err_);
}

void CliEvents::FileWritten(const std::string& path) {
  if (request_.toStandardOutput) return;  // the picture itself went there
  ClearBar();
  std::fprintf(out_, "%s\n", Printable(path).c_str());
  std::fflush(out_);
}

std::string CliEvents::ReportLines(const ErrorReport& report) {
  // The report's exact text, its carriage returns shown as line breaks.
  ErrorReport shown = report;
  // Only the description is cleaned. The line breaks that Text puts between the parts of the
  // report have to survive for the loop below.
  shown.description = Printable(report.description);
  std::string text;
  const std::string full = shown.Text();
  for (std::size_t i = 0; i < full.size(); ++i) {
    if (full[i] == '\r') {
      // A "\r\n" pair counts as one break and a lone "\r" as another, so "a\r\nb\rc" becomes three
      // lines with no empty one between them.
      if (i + 1 < full.size() && full[i + 1] == '\n') ++i;
      text += '\n';
    } else {
      text += full[i];
    }
  }
  return "Application Error: " + text + "\n";
}

void CliEvents::Report(const ErrorReport& report) {
  ++reports_;
  ClearBar();
  std::fputs(ReportLines(report).c_str(), err_);
  std::fflush(err_);
}

}  // namespace jx::cli
