#include "join/JoinImages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

#include "imaging/cDIBSection.h"
#include "imaging/cDIBSectionSave.h"
#include "join/JoinPlan.h"
#include "join/OutputFormat.h"
#include "join/PathNames.h"
#include "join/PictureFeed.h"
#include "join/PictureSource.h"
#include "join/WriteCanvasFile.h"
#include "platform/core/StepRunner.h"
#include "platform/surface/BlockCopy.h"

namespace jx {

namespace {

// The output name cut at the last "." of its file name: base and extension.
struct OutputName {
  std::string base;
  std::string extension;
  bool hasDot = false;

  std::string Part(int n) const {
    return base + "-" + std::to_string(n) + (hasDot ? "." + extension : std::string());
  }
};

OutputName SplitOutputName(const std::string& sOutputFile) {
  OutputName name;
  const std::string file = FileNameOf(sOutputFile);
  const auto dot = file.rfind('.');
  if (dot == std::string::npos) {
    name.base = sOutputFile;
    return name;
  }
  name.hasDot = true;
  name.extension = file.substr(dot + 1);
  name.base = sOutputFile.substr(0, sOutputFile.size() - file.size() + dot);
  return name;
}

// Paints a block of the canvas (top-left origin) in the background colour.
void FillBackground(cDIBSection& canvas, const PlannedRect& block) {
  const std::int32_t x0 = std::clamp(block.x, 0, canvas.Width());
  const std::int32_t x1 = std::clamp(block.x + block.width, x0, canvas.Width());
  const std::int32_t y0 = std::clamp(block.y, 0, canvas.Height());
  const std::int32_t y1 = std::clamp(block.y + block.height, y0, canvas.Height());
  if (x1 == x0 || y1 == y0) return;
  const std::size_t used = static_cast<std::size_t>(x1 - x0) * 3;
  const std::size_t stride = static_cast<std::size_t>(canvas.BytesPerScanLine());
  std::uint8_t* bottom = canvas.DIBSectionBitsPtr();
  const auto& c = platform::kBackgroundColour;
  std::uint8_t* first = bottom + static_cast<std::size_t>(canvas.Height() - 1 - y0) * stride +
                        static_cast<std::size_t>(x0) * 3;
  for (std::size_t x = 0; x < used; x += 3) {
    first[x] = c.blue, first[x + 1] = c.green, first[x + 2] = c.red;
  }
  for (std::int32_t y = y0 + 1; y < y1; ++y) {
    std::memcpy(bottom + static_cast<std::size_t>(canvas.Height() - 1 - y) * stride +
                    static_cast<std::size_t>(x0) * 3,
                first, used);
  }
}

// Asks for huge pages behind a large buffer that has not been touched yet: a canvas of a
// hundred megabytes then costs a few dozen page faults instead of tens of thousands.
void AdviseHugePages(std::uint8_t* bits, std::size_t size) {
  constexpr std::uintptr_t kHuge = 2u << 20;
  const auto begin = (reinterpret_cast<std::uintptr_t>(bits) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(bits) + size) & ~(kHuge - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// A canvas of the planned size in one allocation. Only the blocks that no picture covers are
// painted now; each picture's own place is painted when it is drawn.
std::unique_ptr<cDIBSection> NewCanvas(const PlannedCanvas& plan) {
  auto canvas = std::make_unique<cDIBSection>();
  if (!canvas->Create(plan.width, plan.height) || canvas->DIBSectionBitsPtr() == nullptr) {
    Raise(err::kOutOfMemory);
  }
  AdviseHugePages(
      canvas->DIBSectionBitsPtr(),
      static_cast<std::size_t>(canvas->BytesPerScanLine()) * static_cast<std::size_t>(plan.height));
  for (const PlannedRect& block : plan.background) FillBackground(*canvas, block);
  return canvas;
}

int DecodeWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores >= 2 ? 2 : 1;
}

}  // namespace

JoinResult JoinImages(JoinHost& host, const std::string& sOutputFile, bool bVertical) {
  FilePictureSource source;
  return JoinImages(host, source, sOutputFile, bVertical);
}

JoinResult JoinImages(JoinHost& host, PictureSource& source, const std::string& sOutputFile,
                      bool bVertical) {
  JoinResult result;
  StepRunner steps(host.Reports(), kJoinLocation);
  auto finish = [&] {
    result.failures = steps.Failures();
    return result;
  };
  auto stopHere = [&] {
    host.DoEvents();
    if (host.StopRequested()) result.stopped = true;
    return result.stopped;
  };

  // Preparation: the old output goes, the name is cut into base and extension.
  if (stopHere()) return finish();
  steps.Step(102, [&] { DeleteQuietly(sOutputFile); });
  OutputName name;
  steps.Step(104, [&] { name = SplitOutputName(sOutputFile); });
  const OutputKind kind = OutputKindOf(name.extension);

  // The size option and the slider are read once, so one output never mixes sizes.
  LayoutOptions options;
  options.vertical = bVertical;
  options.verticalLimit = bVertical ? VerticalLimitOf(kind) : 0;
  steps.Step(196, [&] { options.reduced = host.ReducedSize(); });
  if (options.reduced) steps.Step(194, [&] { options.percent = host.SliderValue(); });

  // Every header read once: sizes for the plan, depths for the output.
  std::int32_t count = 0;
  steps.Step(182, [&] { count = std::max<std::int32_t>(host.ItemCount(), 0); });
  std::vector<ProbedItem> probes(static_cast<std::size_t>(count));
  std::vector<int> depths;
  for (std::int32_t i = 0; i < count; ++i) {
    if (stopHere()) return finish();
    ProbedItem& probe = probes[static_cast<std::size_t>(i)];
    try {
      probe.path = host.ItemText(i + 1);
      const platform::PictureInfo info = source.Probe(probe.path);
      if (info.width <= 0 || info.height <= 0) {
        RaiseForFile(err::kInvalidPicture, FileNameOf(probe.path));
      }
      probe.info = info;
      depths.push_back(info.bitsPerPixel);
    } catch (...) {
      probe.error = AsRuntimeError(std::current_exception());
      steps.ReportAt(138, *probe.error);
    }
  }
  const OutputColourDepth depth = ChooseOutputDepth(depths);
  const JoinPlan plan = PlanJoin(probes, options);

  std::vector<PictureFeed::Job> jobs;
  for (const PlannedItem& item : plan.items) {
    if (item.placed) jobs.push_back({item.path, item.scaled, item.width, item.height});
  }
  const int workers = DecodeWorkers();
  PictureFeed feed(source, std::move(jobs), workers, workers);

  cDIBSectionSave saver;
  std::unique_ptr<cDIBSection> canvas;
  std::int32_t canvasIndex = -1;
  int partNumber = 0;
  const int drawStep = bVertical ? 234 : 280;
  const int resizeStep = bVertical ? 232 : 278;

  auto write = [&](const WriteSteps& numbers, const std::string& target) {
    bool stopped = false;
    if (canvas &&
        WriteCanvasFile(host, steps, numbers, *canvas, saver, target, depth, kind, stopped)) {
      result.filesWritten.push_back(target);
      host.FileWritten(target);
    }
    if (stopped) result.stopped = true;
  };

  std::size_t job = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const PlannedItem& item = plan.items[static_cast<std::size_t>(i)];
    steps.Step(188, [&] {
      const std::int32_t now = std::max<std::int32_t>(host.ItemCount(), 1);
      host.SetProgress(static_cast<double>(i + 1) / now * 100.0,
                       "Processing: " + FileNameOf(item.path));
      host.SetBusyPointer(true);
    });
    if (stopHere()) break;
    for (const DeferredReport& report : item.reports) steps.ReportAt(report.step, report.error);
    if (!item.placed) continue;

    PictureFeed::Picture picture = feed.Take(job++);
    if (picture.loadError) steps.ReportAt(item.scaled ? 204 : 220, *picture.loadError);
    if (picture.scaleError) steps.ReportAt(214, *picture.scaleError);

    if (item.canvas != canvasIndex) {
      if (canvasIndex >= 0) {
        ++partNumber;
        write(kSplitPartSteps, name.Part(partNumber));
        canvas.reset();
        if (result.stopped) break;
      }
      canvasIndex = item.canvas;
      const PlannedCanvas& size = plan.canvases[static_cast<std::size_t>(canvasIndex)];
      steps.Step(resizeStep, [&] { canvas = NewCanvas(size); });
    }
    if (!canvas) continue;
    const PlannedRect place{item.x, item.y, item.width, item.height};
    const bool fits = picture.bitmap && picture.bitmap->BitCount() == 24 &&
                      picture.bitmap->Width() == item.width &&
                      picture.bitmap->Height() == item.height;
    // A picture that failed leaves the background in its place; one whose decoded size differs
    // from its header is clipped to its place, the rest showing the background.
    if (!fits) FillBackground(*canvas, place);
    if (picture.bitmap) {
      steps.Step(drawStep, [&] {
        platform::CopyPixels(*canvas->Dib(), item.x, item.y, item.width, item.height,
                             *picture.bitmap, 0, 0);
      });
    }
  }

  if (!result.stopped && canvasIndex >= 0) {
    if (partNumber == 0) {
      write(kSingleOutputSteps, sOutputFile);
    } else {
      ++partNumber;
      write(kLastPartSteps, name.Part(partNumber));
    }
  }
  canvas.reset();
  return finish();
}

}  // namespace jx
