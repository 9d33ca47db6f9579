#pragma once
#include <string>
#include <vector>

#include "join/JoinHost.h"

namespace jx {

// What one run did.
struct JoinResult {
  std::vector<std::string> filesWritten;  // in the order written
  int failures = 0;                       // steps reported as failed
  bool stopped = false;                   // ended early on the host's stop request
};

inline constexpr const char* kJoinLocation = "modJoinImages.JoinImages";

// Joins the pictures of the host's list into sOutputFile (or the numbered parts
// <base>-1.<ext>, <base>-2.<ext>, ... when a horizontal strip reaches 16384 pixels, or a
// vertical JPEG would pass its height limit): left to right with tops aligned, or top to bottom
// with left edges aligned when bVertical. Failed steps go to the host's report sink under
// "modJoinImages.JoinImages" and the run goes on.
JoinResult JoinImages(JoinHost& host, const std::string& sOutputFile, bool bVertical);

class PictureSource;

// The same, with the pictures from `source`.
JoinResult JoinImages(JoinHost& host, PictureSource& source, const std::string& sOutputFile,
                      bool bVertical);

}  // namespace jx
