#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace jx::window {

// A picture a run could not use, and why, in plain words ("not a picture").
struct LeftOut {
  std::string name;
  std::string reason;
};

// How a run of the window ended, as the box at its end tells it.
struct RunOutcome {
  bool stopped = false;              // ended by Stop (or Escape)
  std::vector<std::string> written;  // the files written in full, in order
  std::vector<LeftOut> leftOut;      // each picture once, with its first reason
  std::vector<std::string> notes;    // further lines for under what was written
};

// The box at the end: `text` in its main line, `detail` under it; `plain` when the box has no
// written files to open.
struct EndOfRunText {
  std::string text;
  std::string detail;
  bool plain = true;
};

// What the end of a run says: "Done." alone only when every picture went in and something
// was written; otherwise what was left out and why, that nothing was written, or (after a
// stop) which files were written.
EndOfRunText EndOfRun(const RunOutcome& outcome);

// "2 files were left out: a.svg: not a picture; b.svg: not a picture." (at most `named` named).
std::string LeftOutSentence(const std::vector<LeftOut>& leftOut, std::size_t named = 10);

// Adds a picture to the left-out list unless it is there already.
void NoteLeftOut(std::vector<LeftOut>& leftOut, const std::string& name, std::string reason);

// The progress bar's text while picture `index` (from 0) of `count` is drawn, with the time
// left once it is known: "Processing: Picture 3 of 40: Storm.jpg · about 2 min left".
std::string RunProgressText(const std::string& name, std::size_t index, std::size_t count,
                            std::optional<double> secondsLeft);

// The time left, from the seconds the pictures before `index` took; none before the first
// picture is done.
std::optional<double> SecondsLeft(double elapsedSeconds, std::size_t index, std::size_t count);

}  // namespace jx::window
