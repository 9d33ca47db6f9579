#pragma once
#include <string>

#include "platform/core/RuntimeError.h"

namespace jx {

// One failed step as the error report shows it.
struct ErrorReport {
  int number = 0;
  std::string source;
  std::string description;
  std::string location;  // e.g. "modJoinImages.JoinImages"
  int step = 0;

  // The exact message text: description CR LF "in Juxtaplex2017/04/05." location " "
  // "at line " step CR CR "Please email screenshot of this message to " support address.
  std::string Text() const;
};

// Where failed steps are reported: the window shows a message box, the command-line tool
// prints to standard error, tests collect.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void Report(const ErrorReport& report) = 0;
};

// The message text of a report, from its pieces.
std::string FormatErrorReport(const std::string& description, const std::string& location,
                              int step);

}  // namespace jx
