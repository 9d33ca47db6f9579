/*
 * Checks the exact text of an error report, and that a StepRunner turns exceptions into reports
 * while later steps still run. The sink keeps the reports in order, so they can be compared after
 * the run.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/BuildSettings.h"
#include "platform/core/ErrorReport.h"
#include "platform/core/StepRunner.h"

namespace jx {
namespace {

struct CollectingSink : ReportSink {
  std::vector<ErrorReport> reports;
  void Report(const ErrorReport& report) override { reports.push_back(report); }
};

// The mixed line ends, \r\n and then \r\r, are part of the text compared.
TEST(ErrorReport, MessageTextIsExact) {
  const std::string expected = std::string("File not found\r\nin Juxtaplex2017/04/05.") +
                               "modJoinImages.JoinImages at line 138\r\r" +
                               "Please email screenshot of this message to " +
                               settings::kSupportEmail;
  EXPECT_EQ(FormatErrorReport("File not found", "modJoinImages.JoinImages", 138), expected);
}

// Steps 102 and 106 fail, so `ran` holds only 100 and 104; 104 shows that the failure before it
// did not end the run.
TEST(StepRunner, ReportsAFailingStepAndGoesOn) {
  CollectingSink sink;
  StepRunner run(sink, "Form1.PushButton2_Click");
  std::vector<int> ran;
  run.Step(100, [&] { ran.push_back(100); });
  EXPECT_FALSE(run.Step(102, [&] { Raise(err::kFileNotFound); }));
  run.Step(104, [&] { ran.push_back(104); });
  // Not a RuntimeError, yet it is reported under number 7, out of memory.
  run.Step(106, [&] { throw std::bad_alloc(); });
  EXPECT_EQ(ran, (std::vector<int>{100, 104}));
  ASSERT_EQ(sink.reports.size(), 2u);
  EXPECT_EQ(sink.reports[0].number, 53);
  EXPECT_EQ(sink.reports[0].step, 102);
  EXPECT_EQ(sink.reports[0].location, "Form1.PushButton2_Click");
  EXPECT_EQ(sink.reports[0].Text(),
            FormatErrorReport("File not found", "Form1.PushButton2_Click", 102));
  EXPECT_EQ(sink.reports[1].number, 7);
  EXPECT_EQ(run.Failures(), 2);
}

}  // namespace
}  // namespace jx
