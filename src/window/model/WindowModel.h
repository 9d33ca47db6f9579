#pragma once
#include <cstddef>
#include <string>

#include "join/plan/JoinRequest.h"
#include "join/plan/LayoutChoices.h"
#include "window/OutputSettings.h"

namespace jx::window {

// The pictures as the model reads them; the window's list implements it.
class PathList {
 public:
  virtual ~PathList() = default;
  virtual std::size_t PathCount() const = 0;
  // The path at `index`, counted from 0.
  virtual std::string PathAt(std::size_t index) const = 0;
};

// What the window's controls choose, without the controls.
struct WindowChoices {
  bool horizontal = true;  // "Left and right (horizontal)"
  bool vertical = false;   // "Up and down (vertical)"
  bool reduced = false;    // "Reduced-size:"
  int percent = 40;        // its slider
  std::string folderText;  // "Save Results To This Folder", as typed
  LayoutChoices layout;    // "Layout..."
  OutputChoices output;    // "Output..."
};

// The window's state for a run, free of widgets: the choices the controls are bound to, the
// list they refer to, the output's name and the request a run makes of the engine. The run and
// the preview read it through the window.
class WindowModel {
 public:
  explicit WindowModel(const PathList& list) : list_(list) {}

  WindowChoices& Choices() { return choices_; }
  const WindowChoices& Choices() const { return choices_; }

  // The output folder, "~" expanded.
  std::string OutputFolder() const;
  // The chosen output format's extension; "" for the first picture's.
  std::string OutputExtension() const;
  // The name a run forms for its output, before the rule for an existing file.
  std::string FormedOutputName() const;
  // The file a run with `formed` writes when the rule decides alone: `formed` replaced, or the
  // first free numbered name ("" when none is free); for "ask" `formed` (the window asks).
  std::string OutputFileFor(const std::string& formed) const;
  // What a run into `outputFile` asks of the engine.
  JoinRequest Request(const std::string& outputFile) const;

 private:
  const PathList& list_;
  WindowChoices choices_;
};

}  // namespace jx::window
