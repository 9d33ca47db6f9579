#pragma once
#include <string>
#include <vector>

#include "join/JoinEvents.h"
#include "join/JoinRequest.h"

namespace jx {

class PictureSource;

// What one run did.
struct JoinResult {
  std::vector<std::string> filesWritten;  // in the order written
  int failures = 0;                       // diagnostics reported
  bool stopped = false;                   // ended early because `stop` said so
  // A run to standard output that the plan cuts into parts draws nothing: the number of parts.
  std::size_t refusedParts = 0;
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
