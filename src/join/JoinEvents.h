#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/RuntimeError.h"

namespace jx {

// Where in a run something failed. Front ends turn a stage into their own wording.
enum class Stage {
  kProbe,        // a picture's header (or, stitching, its pixels) could not be read
  kPlaceSum,     // a picture's place passes the sizes a part can hold
  kPlaceResize,  // the part grown for it passes them
  kScaleWidth,   // its reduced width cannot be computed
  kScaleHeight,  // its reduced height cannot be computed
  kLoad,         // its pixels could not be read
  kLoadScaled,   // the same, for a picture drawn at another size
  kResample,     // it could not be stretched to its size
  kSave,         // a part's colours could not be matched or its bitmap written
  kEncode,       // a part could not be encoded or put in place
  kRemoveOldOutput,
};

// One failure of a run.
struct Diagnostic {
  Stage stage = Stage::kLoad;
  std::optional<std::size_t> item;  // the input it concerns, an index into the request's inputs
  std::size_t part = 0;             // the output part it concerns (kSave, kEncode)
  std::size_t parts = 0;            // how many parts the run writes
  RuntimeError error{err::kInvalidCall, "Juxtaplex", ""};
};

// What a run tells the program around it, on the thread that runs it. Each has a default that
// ignores it.
class JoinEvents {
 public:
  virtual ~JoinEvents() = default;
  // Input `index` of `count` is about to be drawn (inputs start in order).
  virtual void PictureStarted(std::size_t index, std::size_t count) {
    (void)index;
    (void)count;
  }
  virtual void Failed(const Diagnostic& diagnostic) { (void)diagnostic; }
  // A stitching run joins these neighbours as they are, for this reason ("different widths").
  virtual void NotStitched(const std::string& first, const std::string& second,
                           const std::string& reason) {
    (void)first;
    (void)second;
    (void)reason;
  }
  // What a picture's file says of its colours cannot be used, for this reason ("the profile is
  // damaged"): it is read as sRGB.
  virtual void ColourProfileIgnored(const std::string& path, const std::string& reason) {
    (void)path;
    (void)reason;
  }
  // No blank band lay within reach of a cut of a sliced strip: `file` begins at line `line` of
  // the strip, the least drawn one there.
  virtual void CutForced(const std::string& file, std::int32_t line) {
    (void)file;
    (void)line;
  }
  // The same along a horizontal strip, where `line` is a column.
  virtual void ColumnCutForced(const std::string& file, std::int32_t column) {
    CutForced(file, column);
  }
  virtual void FileWritten(const std::string& path) { (void)path; }
};

// Asked at every safe point of a run; true ends it there.
using StopQuery = std::function<bool()>;

}  // namespace jx
