#pragma once
#include <cstdio>
#include <string>

#include "join/JoinEvents.h"
#include "join/plan/JoinRequest.h"
#include "platform/core/ErrorReport.h"

namespace jx::cli {

// A file name fit for a terminal: control characters, which would move the cursor or worse,
// shown as "?".
std::string Printable(const std::string& text);

// A run's events on a terminal: a progress bar on standard error when it is a terminal, reports
// and plain lines on standard error, the names of the files written and "Done." on `out`.
class CliEvents final : public JoinEvents, public ReportSink {
 public:
  CliEvents(const JoinRequest& request, std::FILE* out, std::FILE* err, bool showBar);
  ~CliEvents() override;
  CliEvents(const CliEvents&) = delete;
  CliEvents& operator=(const CliEvents&) = delete;

  void PictureStarted(std::size_t index, std::size_t count) override;
  // The report in its long-standing words, and the codec's or system's reason under it.
  void Failed(const Diagnostic& diagnostic) override;
  // A plain line: not a report, so the exit status does not change.
  void NotStitched(const std::string& first, const std::string& second,
                   const std::string& reason) override;
  // A plain line too.
  void ColourProfileIgnored(const std::string& path, const std::string& reason) override;
  void FileWritten(const std::string& path) override;
  // A plain line: where a sliced strip had to be cut through drawing.
  void CutForced(const std::string& file, std::int32_t line) override;
  void ColumnCutForced(const std::string& file, std::int32_t column) override;

  // A numbered report of the program's own.
  void Report(const ErrorReport& report) override;
  // A plain message on standard error ("No files added.").
  void Message(const std::string& text);
  // "Done." on `out`, once the run has ended.
  void Done();
  int ReportCount() const { return reports_; }

  // The report as the terminal shows it: the description, then where it happened.
  static std::string ReportLines(const ErrorReport& report);

 private:
  void ForcedCut(const std::string& file, const char* line, std::int32_t at);
  void ClearBar();

  const JoinRequest& request_;
  std::FILE* out_;
  std::FILE* err_;
  bool showBar_;
  bool barShown_ = false;
  int reports_ = 0;
};

}  // namespace jx::cli
