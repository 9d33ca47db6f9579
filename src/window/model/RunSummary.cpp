/*
 * Turns the outcome of a run into the sentences shown to the user, and forms the progress line
 * while it goes on. Reasons for pictures left out are tidied once, as they are noted, so the
 * sentence builder can join them as they are. The end text then adds that sentence to whichever
 * ending applies, and the time estimate feeds the progress line.
 */
#include "window/model/RunSummary.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace jx::window {

namespace {

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  // Keeps the closing slash, so "/a.png" gives "/" and not an empty string.
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Files(std::size_t n) {
  return n == 1 ? "1 file" : std::to_string(n) + " files";
}

}  // namespace

void NoteLeftOut(std::vector<LeftOut>& leftOut, const std::string& name, std::string reason) {
  // Entries are matched by name alone, so the first reason given for a name stands.
  const bool known = std::any_of(leftOut.begin(), leftOut.end(),
                                 [&](const LeftOut& entry) { return entry.name == name; });
  if (known) return;
  // A reason reads as part of the sentence: no capital, no full stop of its own.
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  // The name is said already.
  const std::string named = " (" + name + ")";
  // Needs the full stop gone already, or the ending would not match: for a.svg, "Not a picture
  // (a.svg)." ends as "not a picture". A reason that is nothing but the bracketed name is left
  // whole.
  if (reason.size() > named.size() && reason.ends_with(named)) {
    reason.erase(reason.size() - named.size());
  }
  // A second capital marks an abbreviation, so "PNG data ends early" keeps its P while "Not a
  // picture" loses its capital.
  if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0])) &&
      !std::isupper(static_cast<unsigned char>(reason[1]))) {
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  }
  if (reason.empty()) reason = "could not be read";
  leftOut.push_back(LeftOut{name, std::move(reason)});
}

std::string LeftOutSentence(const std::vector<LeftOut>& leftOut, std::size_t named) {
  if (leftOut.empty()) return {};
  std::string text = leftOut.size() == 1
                         ? "1 file was left out: "
                         : std::to_string(leftOut.size()) + " files were left out: ";
  const std::size_t shown = std::min(named, leftOut.size());
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) text += "; ";
    text += leftOut[i].name + ": " + leftOut[i].reason;
  }
  // With 12 entries and 10 named, this adds "; and 2 more".
  if (shown < leftOut.size()) text += "; and " + std::to_string(leftOut.size() - shown) + " more";
  return text + ".";
}

EndOfRunText EndOfRun(const RunOutcome& outcome) {
  EndOfRunText end;
  const std::string leftOut = LeftOutSentence(outcome.leftOut);
  // Sets the left-out sentence off by an empty line, and adds nothing when no picture was left
  // out.
  auto withLeftOut = [&](std::string text) {
    if (!leftOut.empty()) text += "\r\r" + leftOut;
    return text;
  };
  if (outcome.stopped) {
    if (outcome.written.empty()) {
      end.text = withLeftOut("Stopped. No file was written.");
      return end;
    }
    std::string text = "Stopped. " + Files(outcome.written.size()) +
                       (outcome.written.size() == 1 ? " was" : " were") + " written:\r";
    for (const std::string& path : outcome.written) text += "\r" + path;
    end.text = withLeftOut(text);
    return end;
  }
  if (outcome.written.empty()) {
    end.text = withLeftOut("Nothing was written.");
    return end;
  }
  // Reached only by a run that was not stopped and wrote something; the returns above leave
  // `plain` true.
  end.plain = false;
  end.text = withLeftOut("Done.");
  const std::string& first = outcome.written.front();
  end.detail = "Wrote " + NameOf(first);
  if (outcome.written.size() > 1) {
    end.detail += " and " + std::to_string(outcome.written.size() - 1) +
                  (outcome.written.size() == 2 ? " more file" : " more files");
  }
  // The folder is taken from the first file written and stands for them all.
  end.detail += " in " + FolderOf(first);
  for (const std::string& note : outcome.notes) end.detail += "\n" + note;
  return end;
}

std::optional<double> SecondsLeft(double elapsedSeconds, std::size_t index, std::size_t count) {
  // An index of 0 would divide by zero, and one at or past the count leaves nothing to wait for.
  if (index == 0 || index >= count || elapsedSeconds <= 0) return std::nullopt;
  // The average time per finished picture times those left, the current one included: 30 s for 3
  // of 12 gives 10 * 9 = 90 s.
  return elapsedSeconds / static_cast<double>(index) * static_cast<double>(count - index);
}

std::string RunProgressText(const std::string& name, std::size_t index, std::size_t count,
                            std::optional<double> secondsLeft) {
  std::string text = "Processing: Picture " + std::to_string(index + 1) + " of " +
                     std::to_string(count) + ": " + name;
  if (secondsLeft) {
    const long seconds = std::lround(*secondsLeft);
    // Rounded before the choice of unit, so 59.6 s reads as 1 min and not 60 s. Minutes round to
    // the nearest: 89 s gives 1, 90 s gives 2. Under half a second still reads 1 s.
    if (seconds < 60) {
      text += " \u00b7 about " + std::to_string(std::max(seconds, 1L)) + " s left";
    } else {
      text += " \u00b7 about " + std::to_string((seconds + 30) / 60) + " min left";
    }
  }
  return text;
}

}  // namespace jx::window
