#pragma once
// How a join works, and where its memory lives.
//
// A run starts from one JoinRequest: the window and the command line both fill one, and nothing
// else reaches the engine. PlanRun (plan/RunPlan) reads every picture's header, never its
// pixels, chooses the output's format from the table in output/OutputFormat (its limits, its
// depth, whether it keeps alpha), runs the stitching analysis when asked (stitching/), and hands
// the sizes to PlanJoin (plan/JoinPlan). The plan is a list of placed rectangles: for each
// picture its part, its place and size on that part's canvas and the crop of the picture it
// shows; for each part the background blocks around them. Drawing, the dry run and the preview
// all read these rectangles and nothing else, so the three cannot disagree.
//
// Each part is then drawn from the top down in bands of rows (drawing/PartDrawing), about
// 4 MiB each. A band is filled with the background blocks it crosses; a picture is opened when
// the bands reach its place (or that of a picture after it in the list), and its rows are
// decoded, cropped and stretched on the way into the band, a few rows at a time
// (drawing/PictureSource over the platform's row readers). With a background that is not
// opaque the rows carry each picture's own alpha, decoded once; otherwise transparency is
// composited over the background as the rows are decoded. A picture whose colour profile differs
// from the output's (plan/ColourPlan) has its rows converted after they are cropped and
// stretched (platform/rows/RowStages), and only then laid over the background, whose
// colour is the output's. A picture whose rows are all drawn
// is closed at once. BandPipeline hands finished bands to a second thread, where the part's
// writer (output/PartWriter) matches their colours to the run's depth and gives them to the
// format's row encoder, which writes them to a file staged beside the target. Only when the
// part is whole does Commit put it in place, so a failure or a stop leaves every existing file
// as it was.
//
// Memory therefore grows with a band, not with the output or the number of pictures: a pool
// of three bands per part, each open picture's decoder state (a few rows; a progressive JPEG's
// coefficients), four rows per stretched picture, and the encoder's own buffers. Only what
// needs every pixel first is held whole: a turned photograph, an interlaced PNG or GIF, a
// run-length bitmap, a picture past the open-file limit (at its placed size), and the parts of
// formats that encode whole pictures (WebP, JPEG XL, AVIF, HEIC, and GIF at 24 bits for its
// optimal palette).
//
// The run speaks through JoinEvents: a picture started, a failure with its stage, a pair left
// unstitched, a file written. Only the front ends turn these into words.
#include <string>
#include <vector>

#include "join/JoinEvents.h"
#include "join/plan/JoinRequest.h"

namespace jx {

class PictureSource;

// What one run did.
struct JoinResult {
  std::vector<std::string> filesWritten;  // in the order written
  int failures = 0;                       // diagnostics reported
  int writeFailures = 0;                  // parts that could not be written or put in place
  bool stopped = false;                   // ended early because `stop` said so
  // A run to standard output that the plan cuts into parts draws nothing: the number of parts.
  std::size_t refusedParts = 0;
  // A run the plan refuses before any picture is decoded draws nothing: why (RunPlan::refusal).
  std::string refusal;
};

// Makes what `request` asks for: reads the headers, plans, then draws each part band by band
// into its file. Every failure goes to `events` as a diagnostic and the run goes on; `stop` is
// asked at every safe point. A part is put in place only when whole: a failure or a stop leaves
// every existing file as it was.
JoinResult Join(const JoinRequest& request, JoinEvents& events, const StopQuery& stop);

// The same, with the pictures from `source`.
JoinResult Join(const JoinRequest& request, JoinEvents& events, const StopQuery& stop,
                PictureSource& source);

}  // namespace jx
