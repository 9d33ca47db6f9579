#pragma once
// A host for timed runs: a fixed list and layout, no progress shown, never stopped. A report
// ends the benchmark, since a run that fails measures nothing worth having.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "join/host/JoinHost.h"

namespace jx::bench {

class QuietHost final : public JoinHost, public ReportSink {
 public:
  explicit QuietHost(std::vector<std::string> items, LayoutChoices layout = {})
      : items_(std::move(items)), layout_(layout) {}
  std::int32_t ItemCount() const override { return static_cast<std::int32_t>(items_.size()); }
  std::string ItemText(std::int32_t p) const override {
    return items_[static_cast<std::size_t>(p - 1)];
  }
  bool ReducedSize() const override { return false; }
  std::int32_t SliderValue() const override { return 100; }
  LayoutChoices Layout() const override { return layout_; }
  void SetProgress(double, const std::string&) override {}
  void SetBusyPointer(bool) override {}
  void DoEvents() override {}
  ReportSink& Reports() override { return *this; }
  bool StopRequested() const override { return false; }
  void Report(const ErrorReport&) override { std::abort(); }

 private:
  std::vector<std::string> items_;
  LayoutChoices layout_;
};

}  // namespace jx::bench
