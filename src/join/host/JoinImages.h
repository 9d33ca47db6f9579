#pragma once
#include <memory>
#include <string>

#include "join/Join.h"
#include "join/host/JoinHost.h"

namespace jx {

class PictureSource;
class StepRunner;

// The request of a run into `outputFile` from the host's list, size, layout and output choices,
// read once. A read that fails is reported to `steps` when given, and the run goes on without
// it; without `steps` it is raised.
JoinRequest ReadJoinRequest(const JoinHost& host, const std::string& outputFile, bool vertical,
                            StepRunner* steps = nullptr);

// Joins the pictures of the host's list into sOutputFile (or the numbered parts
// <base>-1.<ext>, <base>-2.<ext>, ... when a horizontal strip reaches 16384 pixels, or a
// vertical one would pass the output format's height limit): left to right with tops aligned,
// or top to bottom with left edges aligned when bVertical. The run is the host's request: its
// list, size and layout choices and output options are read once, at the start. Each part is
// drawn a band of rows at a time and each band handed to the format's encoder, so memory holds
// a band unless the format needs the whole part (see OutputFormat.h). Failed steps go to the
// host's report sink under "modJoinImages.JoinImages" and the run goes on.
JoinResult JoinImages(JoinHost& host, const std::string& sOutputFile, bool bVertical);

// The same, with the pictures from `source`.
JoinResult JoinImages(JoinHost& host, PictureSource& source, const std::string& sOutputFile,
                      bool bVertical);

// JoinImages in its halves, for a host that runs the join elsewhere and is told when it ends:
// the request read from the host, the events as the host shows them (on the host's thread),
// and the result once the join is over.
class JoinImagesRun {
 public:
  JoinImagesRun(JoinHost& host, const std::string& outputFile, bool vertical);
  ~JoinImagesRun();
  JoinImagesRun(const JoinImagesRun&) = delete;
  JoinImagesRun& operator=(const JoinImagesRun&) = delete;

  const JoinRequest& Request() const;
  JoinEvents& Events();
  // The failures reported in the run added to its result.
  JoinResult Finish(JoinResult result);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace jx
