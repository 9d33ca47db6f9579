#pragma once
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "join/JoinHost.h"

namespace jx::cli {

// A file name fit for a terminal: control characters, which would move the cursor or worse,
// shown as "?".
std::string Printable(const std::string& text);

// The join's host on a terminal: the list and options come from the command line, reports and
// refusals go to standard error, a progress bar is drawn on standard error when it is a
// terminal, the files written and "Done." go to standard output.
class CliHost final : public JoinRequestHost, private ReportSink {
 public:
  // `stop` is raised from outside (the interrupt handler).
  CliHost(const CliOptions& options, std::FILE* out, std::FILE* err, bool showBar,
          const std::atomic<bool>& stop);
  ~CliHost() override;

  std::int32_t ItemCount() const override;
  std::string ItemText(std::int32_t position) const override;
  bool ReducedSize() const override { return options_.reduce; }
  std::int32_t SliderValue() const override { return options_.percent; }
  LayoutChoices Layout() const override { return options_.layout; }
  // A plain line on standard error: not a report, so the exit status does not change.
  void NotStitched(const std::string& first, const std::string& second,
                   const std::string& reason) override;
  void SetProgress(double value, const std::string& text) override;
  void SetBusyPointer(bool) override {}
  void DoEvents() override {}
  ReportSink& Reports() override { return *this; }
  bool StopRequested() const override { return stop_.load(); }
  bool IsBusy() const override { return false; }
  std::string OutputFolderText() const override { return options_.folder; }
  bool HorizontalChosen() const override { return !options_.vertical; }
  bool VerticalChosen() const override { return options_.vertical; }
  std::string OutputExtension() const override { return options_.format; }
  int OutputQuality() const override { return options_.quality; }
  bool LosslessOutput() const override { return options_.lossless; }
  void ShowMessage(const std::string& text) override;

  // Prints the name of a file written.
  void FileWritten(const std::string& path) override;
  int ReportCount() const { return reports_; }

  // The report as the terminal shows it: the description, then where it happened.
  static std::string ReportLines(const ErrorReport& report);

 private:
  void Report(const ErrorReport& report) override;
  void ClearBar();

  const CliOptions& options_;
  std::FILE* out_;
  std::FILE* err_;
  bool showBar_;
  bool barShown_ = false;
  const std::atomic<bool>& stop_;
  int reports_ = 0;
};

}  // namespace jx::cli
