#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "join/Join.h"
#include "join/output/OutputFormat.h"
#include "join/plan/LayoutChoices.h"
#include "platform/core/ErrorReport.h"

namespace jx {

// What a join reads from and writes to the program around it: the window implements it, the
// command-line tool implements it, tests fake it. Everything is called on the thread that runs
// the join.
class JoinHost {
 public:
  virtual ~JoinHost() = default;

  // The input list (ListView1): the number of items and the text (a full path) of the item at
  // a position counted from 1.
  virtual std::int32_t ItemCount() const = 0;
  virtual std::string ItemText(std::int32_t position) const = 0;

  // "Reduced-size:" (Option7) chosen, and the slider's percentage (Slider2, 1 to 100). A run
  // reads both once, when it starts.
  virtual bool ReducedSize() const = 0;
  virtual std::int32_t SliderValue() const = 0;

  // Alignment, gaps, margins, background, common size, grid, parts and stitching; read once,
  // with the size option. The default is the plain edge-to-edge join.
  virtual LayoutChoices Layout() const { return {}; }

  // Told, in a stitching run, of each pair of neighbours joined as they are, with the reason
  // in plain words ("different widths").
  virtual void NotStitched(const std::string& first, const std::string& second,
                           const std::string& reason) {
    (void)first;
    (void)second;
    (void)reason;
  }

  // The progress bar (ProgressBar1): value 0 to 100 and its text.
  virtual void SetProgress(double value, const std::string& text) = 0;

  // The window's mouse pointer: true shows the busy (hourglass) pointer, false the default one.
  virtual void SetBusyPointer(bool busy) = 0;

  // Lets the program handle what is pending (repaint, clicks); handlers may run inside.
  virtual void DoEvents() = 0;

  // Where failed steps are reported.
  virtual ReportSink& Reports() = 0;

  // True once the program wants the run to end (the window is being closed, the command line
  // was interrupted). A run checks it at each pending-events point: parts already written stay,
  // a part being written is removed, nothing else is left behind.
  virtual bool StopRequested() const = 0;

  // The quality (1 to 100) of a JPEG or lossy WebP, JPEG XL, AVIF or HEIC output, and whether
  // those four are lossless.
  virtual int OutputQuality() const { return kJpegQuality; }
  virtual bool LosslessOutput() const { return false; }

  // Told of every file the run has written in full, as soon as it is written.
  virtual void FileWritten(const std::string& path) { (void)path; }

  // Told of each picture whose colour profile cannot be used, with the reason in plain words;
  // the picture is read as sRGB and the run goes on.
  virtual void ColourProfileIgnored(const std::string& path, const std::string& reason) {
    (void)path;
    (void)reason;
  }

  // Runs the join of `request`, its events told on this thread. The default runs it here,
  // asking `stop` at every safe point; a window runs it on a worker, so that it stays free.
  virtual JoinResult RunJoin(const JoinRequest& request, JoinEvents& events, const StopQuery& stop,
                             PictureSource& source) {
    return Join(request, events, stop, source);
  }
};

// What the "Start Joining" request reads beyond the join itself.
class JoinRequestHost : public JoinHost {
 public:
  // True while the busy pointer shows (a join or a folder scan runs); a request then does
  // nothing, so joins never nest.
  virtual bool IsBusy() const = 0;

  // The output folder as text (Text1); it may or may not end with "/".
  virtual std::string OutputFolderText() const = 0;

  // The layout options: "Left and right (horizontal)" (Option1) and "Up and down (vertical)"
  // (Option2). When neither is chosen no join runs.
  virtual bool HorizontalChosen() const = 0;
  virtual bool VerticalChosen() const = 0;

  // The output's extension when the host chooses it; "" takes it from item 1.
  virtual std::string OutputExtension() const { return {}; }

  // The output's file name without its extension.
  virtual std::string OutputBaseName() const { return "joined"; }

  // The file a run writes, given the name formed for it: the host may keep it (a file there is
  // replaced), pick a free name, or return "" to write nothing.
  virtual std::string ChooseOutputFile(const std::string& formed) { return formed; }

  // The end of a run that was not stopped: "Done.", and the host may tell what was written.
  virtual void ShowDone(const std::vector<std::string>& written) {
    (void)written;
    ShowMessage("Done.");
  }

  // The end of a run that wrote nothing, or not every file: `text` says so ("Nothing was
  // written."); the host may add what was left out.
  virtual void ShowNotDone(const std::string& text, const std::vector<std::string>& written) {
    (void)written;
    ShowMessage(text);
  }

  // The end of a run that was stopped: the host may tell which files were written.
  virtual void ShowStopped(const std::vector<std::string>& written) { (void)written; }

  // A plain message with an OK button and the application title: "No files added.",
  // "Folder does not exist. Please select another folder.", "Done.".
  virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace jx
