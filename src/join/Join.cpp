#include "join/Join.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "join/drawing/BandPipeline.h"
#include "join/drawing/PartDrawing.h"
#include "join/drawing/PictureSource.h"
#include "join/drawing/ReadAhead.h"
#include "join/drawing/ThreadBudget.h"
#include "join/output/OutputFormat.h"
#include "join/output/PartWriter.h"
#include "join/output/PiecesSideBySide.h"
#include "join/plan/JoinPlan.h"
#include "join/plan/PathNames.h"
#include "join/plan/PlanMap.h"
#include "join/plan/RunPlan.h"
#include "platform/files/StagedFile.h"

namespace jx {

namespace {

// Bands in flight per part: one being drawn, one being written, one waiting between them.
constexpr int kBandsInFlight = 3;

// Takes the bands of a part whose file could not be begun, so the drawing (and the reports of
// its pictures) still runs to the end of the part.
class DiscardingWriter final : public PartWriter {
 public:
  void Write(const Band&) override {}
  void Finish() override {}
  void Commit() override {}
};

// A part drawn up to its commit.
struct DrawnPart {
  std::unique_ptr<PartWriter> writer;
  std::optional<PartWriteFailure> failure;
  bool drawn = false;  // to the end, not stopped
};

// What a part drawn ahead of its turn told: an item started, or (with `error`) failed.
struct ToldEvent {
  std::size_t index = 0;
  Stage stage = Stage::kLoad;
  std::optional<RuntimeError> error;
};

// A part drawn on a thread of its own.
struct PartAhead {
  std::vector<ToldEvent> told;
  DrawnPart result;
  std::exception_ptr thrown;  // raised again in its turn
  bool done = false;
  std::jthread thread;
};

// The parts drawn side by side, at most `inFlight` at once, each slot with its own decoding
// ahead. Parts in flight stop once the run is given up; they end with it.
class PartsAhead {
 public:
  PartsAhead(std::size_t parts, int inFlight, int readingAhead)
      : parts_(parts), inFlight_(static_cast<std::size_t>(inFlight)), ahead_(parts) {
    for (int i = 0; i < inFlight; ++i) slots_.push_back(std::make_unique<ReadAhead>(readingAhead));
  }
  ~PartsAhead() {
    abandoned_ = true;
    ahead_.clear();  // joins the threads
  }
  PartsAhead(const PartsAhead&) = delete;
  PartsAhead& operator=(const PartsAhead&) = delete;

  // Starts the parts from the next one up to `inFlight` past `current`.
  template <typename DrawOne>
  void StartUpTo(std::size_t current, DrawOne& drawOne) {
    for (; next_ < parts_ && next_ < current + inFlight_; ++next_) {
      const std::size_t p = next_;
      auto part = std::make_unique<PartAhead>();
      PartAhead* a = part.get();
      auto body = [this, p, a, &drawOne] {
        PartEvents told;
        told.starting = [this, a](std::size_t index) {
          a->told.push_back({index, Stage::kLoad, std::nullopt});
          return !abandoned_;
        };
        told.betweenBands = [this] { return !abandoned_.load(); };
        told.failed = [a](std::size_t index, Stage stage, const RuntimeError& error) {
          a->told.push_back({index, stage, error});
        };
        DrawnPart result;
        std::exception_ptr thrown;
        try {
          std::unique_ptr<PartPieces> pieces;  // a canvas of one piece: its own painter
          result = drawOne(p, told, *slots_[p % inFlight_], pieces);
        } catch (...) {
          thrown = std::current_exception();
        }
        const std::lock_guard lock(mutex_);
        a->result = std::move(result);
        a->thrown = thrown;
        a->done = true;
        finished_.notify_all();
      };
      ahead_[p] = std::move(part);
      try {
        a->thread = std::jthread(body);
      } catch (const std::system_error&) {
        body();  // no thread to be had: drawn here, in its turn
      }
    }
  }

  // Waits for part `p`, asking `stop` now and then; a stop gives the parts in flight up.
  template <typename Stop>
  PartAhead& Wait(std::size_t p, Stop& stop) {
    PartAhead& a = *ahead_[p];
    std::unique_lock lock(mutex_);
    while (!a.done) {
      if (finished_.wait_for(lock, kStopPoll) == std::cv_status::timeout && !abandoned_) {
        lock.unlock();
        if (stop()) abandoned_ = true;
        lock.lock();
      }
    }
    lock.unlock();
    if (a.thread.joinable()) a.thread.join();
    if (a.thrown) std::rethrow_exception(a.thrown);
    return a;
  }

  bool Abandoned() const { return abandoned_; }

  // Part `p` is told and put in place: what is left of it goes.
  void Done(std::size_t p) { ahead_[p].reset(); }

 private:
  static constexpr std::chrono::milliseconds kStopPoll{20};

  const std::size_t parts_;
  const std::size_t inFlight_;
  std::vector<std::unique_ptr<ReadAhead>> slots_;
  std::size_t next_ = 0;
  std::atomic<bool> abandoned_{false};
  std::mutex mutex_;
  std::condition_variable finished_;
  std::vector<std::unique_ptr<PartAhead>> ahead_;  // last: its threads end first
};

// Each part's items in list order; an item left out of every part goes with the part of the
// next placed item (or the last part), so its reports keep their place in the run.
std::vector<std::vector<std::size_t>> ItemsByPart(const JoinPlan& plan) {
  std::vector<std::vector<std::size_t>> partItems(std::max<std::size_t>(plan.canvases.size(), 1));
  std::vector<std::size_t> waiting;
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    waiting.push_back(i);
    if (plan.items[i].placed) {
      auto& list = partItems[static_cast<std::size_t>(plan.items[i].canvas)];
      list.insert(list.end(), waiting.begin(), waiting.end());
      waiting.clear();
    }
  }
  auto& last = partItems.back();
  last.insert(last.end(), waiting.begin(), waiting.end());
  return partItems;
}

// The identity of an existing file (device and file number); none for a missing one.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return std::make_pair(info.st_dev, info.st_ino);
}

// The items file `f` of the run draws: those of its canvas that reach into its rows.
bool FileReads(const RunPlan& run, std::size_t f, const PlannedItem& item) {
  const PlannedFile& file = run.files[f];
  return item.placed && item.canvas == file.canvas && item.y < file.from + file.height &&
         item.y + item.height > file.from;
}

// For each file, the last file whose drawing reads a file that the file replaces (the file
// itself when none does): it is put in place only once that file is drawn. Links and other
// spellings of a name count as that name.
std::vector<std::size_t> PartsPutAfter(const RunPlan& run,
                                       const std::vector<std::vector<std::size_t>>& partItems) {
  const std::size_t files = run.files.size();
  std::vector<std::size_t> after(files);
  std::map<std::pair<dev_t, ino_t>, std::size_t> replaced;  // an existing output file, its file
  for (std::size_t p = 0; p < files; ++p) {
    after[p] = p;
    if (const auto id = FileIdentity(run.files[p].name)) replaced.emplace(*id, p);
  }
  if (replaced.empty()) return after;
  for (std::size_t q = 0; q < files; ++q) {
    const auto canvas = static_cast<std::size_t>(run.files[q].canvas);
    if (canvas >= partItems.size()) continue;
    for (const std::size_t index : partItems[canvas]) {
      const PlannedItem& item = run.plan.items[index];
      if (!FileReads(run, q, item)) continue;  // never read for it
      const auto id = FileIdentity(item.path);
      if (!id) continue;
      const auto found = replaced.find(*id);
      if (found != replaced.end()) after[found->second] = std::max(after[found->second], q);
    }
  }
  return after;
}

}  // namespace

JoinResult Join(const JoinRequest& request, JoinEvents& events, const StopQuery& stop) {
  FilePictureSource source;
  return Join(request, events, stop, source);
}

JoinResult Join(const JoinRequest& request, JoinEvents& events, const StopQuery& stop,
                PictureSource& source) {
  JoinResult result;
  auto stopHere = [&] {
    if (!result.stopped && stop && stop()) result.stopped = true;
    return result.stopped;
  };
  auto fail = [&](const Diagnostic& diagnostic) {
    ++result.failures;
    events.Failed(diagnostic);
  };
  const std::size_t count = request.inputs.size();

  // The old output stays until the run ends: it is replaced only by a complete successor, so a
  // stop or a failure never loses it; a run that ends in parts (or writes nothing) without a
  // failed write removes it then, unless the list holds it.
  if (stopHere()) return result;
  bool removeOldOutput = !request.toStandardOutput;

  // Every header read once: sizes for the plan, depths for the output.
  std::vector<ProbedItem> probes(count);
  const ProbeFunction probe = [&source](const std::string& path) { return source.Probe(path); };
  for (std::size_t i = 0; i < count; ++i) {
    if (stopHere()) return result;
    ProbedItem& item = probes[i];
    item = ProbeItem(request.inputs[i], probe);
    if (SameFile(item.path, request.outputFile)) removeOldOutput = false;
    if (item.error) fail({Stage::kProbe, i, 0, 0, *item.error});
  }

  // A stitching run reads every picture before the plan; one that cannot be read then is left
  // out as one whose header could not be read.
  StitchReading stitching;
  stitching.open = [&source](const std::string& path) { return source.Open(path); };
  stitching.pictures = &source;
  stitching.goOn = [&] { return !stopHere(); };
  stitching.failed = [&](const RuntimeError& error) {
    fail({Stage::kProbe, std::nullopt, 0, 0, error});
  };
  const RunPlan run = PlanRun(std::move(probes), request, stitching);
  if (run.stopped) return result;
  if (!run.refusal.empty()) {
    result.refusal = run.refusal;
    return result;
  }
  const JoinPlan& plan = run.plan;
  // The pieces of a sliced canvas are drawn in order by one painter that keeps its pictures
  // open between them, so they cannot go side by side: parts are drawn side by side only when
  // no canvas is cut into several files; otherwise the whole budget goes to the one painter.
  const bool severalPieces = std::adjacent_find(run.files.begin(), run.files.end(),
                                                [](const PlannedFile& a, const PlannedFile& b) {
                                                  return a.canvas == b.canvas;
                                                }) != run.files.end();
  ThreadShares shares = ShareThreads(request.threads, severalPieces ? 1 : run.files.size(),
                                     HoldsWholePart(run.format));
  if (severalPieces) shares.aheadBands = kSlicedAheadBands;
  PartFormat format = run.format;
  format.threads = shares.compressing;
  const LayoutChoices& choices = request.choices;
  const platform::RgbQuad background{choices.background.blue, choices.background.green,
                                     choices.background.red,
                                     format.alpha ? choices.background.alpha : std::uint8_t{0}};
  if (choices.stitch) {
    ForEachNotStitched(plan, [&](const PlannedItem& first, const PlannedItem& second) {
      events.NotStitched(first.path, second.path,
                         StitchOutcomeText(first.stitchNext, request.vertical));
    });
  }

  ReportColourProblems(run, events);

  for (const PlannedCut& cut : run.cuts) {
    if (cut.cut.band) continue;
    if (run.options.vertical) {
      events.CutForced(run.files[cut.file].name, cut.cut.line);
    } else {
      events.ColumnCutForced(run.files[cut.file].name, cut.cut.line);
    }
  }

  // The files to write: a part each, or the pieces of a sliced strip.
  const std::size_t parts = run.files.size();
  if (request.toStandardOutput && parts > 1) {
    result.refusedParts = parts;  // standard output takes one file
    return result;
  }
  const std::vector<std::vector<std::size_t>> partItems = ItemsByPart(plan);
  PartEvents drawing;
  drawing.starting = [&](std::size_t index) {
    events.PictureStarted(index, count);
    if (stopHere()) return false;
    for (const DeferredReport& report : plan.items[index].reports) {
      if (!report.toldWithHeader) fail({report.stage, index, 0, parts, report.error});
    }
    return true;
  };
  drawing.betweenBands = [&] { return !stopHere(); };
  drawing.failed = [&](std::size_t index, Stage stage, const RuntimeError& error) {
    fail({stage, index, 0, parts, error});
  };

  if (parts == 0) {
    for (const std::size_t index : partItems.front()) {
      if (!drawing.starting(index)) break;
    }
  }

  // Partial files that a killed run left under its outputs' names go before new ones are made.
  if (parts > 0 && !request.toStandardOutput) {
    std::vector<std::string> targets{request.outputFile};
    for (const PlannedFile& file : run.files) targets.push_back(file.name);
    if (!request.mapFile.empty()) targets.push_back(request.mapFile);
    platform::RemoveAbandonedStagedFiles(targets);
  }

  // The map is written before the first picture is drawn and put in place after the last part,
  // only when every part was: the old map stays with the old output.
  std::unique_ptr<platform::StagedFile> map;
  if (!request.mapFile.empty() && parts > 0) {
    try {
      map = std::make_unique<platform::StagedFile>(request.mapFile);
      std::string refusal;
      const std::string text =
          MapText(run, MapFormatOf(request.mapFile, request.choices.mapFormat), refusal);
      std::fwrite(text.data(), 1, text.size(), map->Stream());
      if (map->WriteError() != 0)
        throw std::system_error(map->WriteError(), std::generic_category());
    } catch (const std::system_error& e) {
      const RuntimeError error =
          map ? map->FailureError(e.code().value())
              : platform::WriteFailureError(e.code().value(), request.mapFile);
      fail({Stage::kSave, std::nullopt, 0, parts, error});
      return result;
    }
  }

  // A part is put in place once every picture read from a file of its name has been drawn, so a
  // list that holds an earlier run's part is read before that part is replaced.
  const std::vector<std::size_t> putAfter = PartsPutAfter(run, partItems);
  struct Waiting {
    std::size_t part;
    std::unique_ptr<PartWriter> writer;
  };
  std::vector<Waiting> waiting;
  bool writeFailed = false;
  auto reportFailure = [&](std::size_t p, const PartWriteFailure& f) {
    writeFailed = true;
    ++result.writeFailures;
    fail({f.stage == WriteStage::kSave ? Stage::kSave : Stage::kEncode, std::nullopt, p, parts,
          f.error});
  };
  auto put = [&](std::size_t p, PartWriter& writer) {
    try {
      writer.Commit();
    } catch (const PartWriteFailure& f) {
      reportFailure(p, f);
      return;
    }
    result.filesWritten.push_back(run.files[p].name);
    events.FileWritten(run.files[p].name);
  };
  // Every waiting part whose last reader has been drawn, in order.
  auto putWaiting = [&](std::size_t drawn) {
    for (auto it = waiting.begin(); it != waiting.end();) {
      if (putAfter[it->part] > drawn) {
        ++it;
        continue;
      }
      put(it->part, *it->writer);
      it = waiting.erase(it);
    }
  };

  // Pictures to convert: their pixels are converted in the bands, by whichever thread is free.
  const bool converting = std::any_of(run.colour.items.begin(), run.colour.items.end(),
                                      [](const PictureColour& c) { return c.rows != nullptr; });
  // Decoding ahead pays where the decoding sets the pace. A PNG or TIFF deflates on a few
  // threads that the pictures decode faster than: threads decoding ahead would only take cores
  // from them.
  const bool deflated = format.kind == OutputKind::kPng || format.kind == OutputKind::kTiff;
  const int readingAhead = deflated ? 0 : shares.readingAhead;
  // Draws and writes file `p` up to its commit, telling `partEvents`. The pieces of one canvas
  // are drawn by one painter, `pieces`, which keeps its pictures open between them.
  auto drawOne = [&](std::size_t p, const PartEvents& partEvents, ReadAhead& readAhead,
                     std::unique_ptr<PartPieces>& pieces) {
    DrawnPart part;
    const PlannedFile& file = run.files[p];
    const auto canvasIndex = static_cast<std::size_t>(file.canvas);
    const PlannedCanvas& canvas = plan.canvases[canvasIndex];
    const bool lastOfCanvas = p + 1 == parts || run.files[p + 1].canvas != file.canvas;
    try {
      part.writer = MakePartWriter(format, file.width, file.height, file.name);
    } catch (const PartWriteFailure& f) {
      part.failure = f;
      part.writer = std::make_unique<DiscardingWriter>();
    }
    const std::int32_t bandRows = BandRowsFor(canvas.width, file.height);
    {
      // Parts side by side share the bands of one: each keeps one drawn and one written.
      BandPipeline pipeline(*part.writer, canvas.width, bandRows,
                            shares.partsInFlight > 1 ? 2 : kBandsInFlight, format.alpha ? 4 : 3,
                            converting, shares);
      if (!pieces || file.from == 0) {
        pieces = std::make_unique<PartPieces>(plan, file.canvas, partItems[canvasIndex], source,
                                              background, partEvents, format.alpha, &run.colour,
                                              pipeline.Converting(), shares, bandRows, &readAhead);
      }
      part.drawn = pieces->Draw(pipeline, file.from, file.height, bandRows) &&
                   (!lastOfCanvas || pieces->Finish());
      if (!part.drawn) return part;     // the pipeline goes, and the staged file with it
      if (partEvents.betweenBands()) {  // the last chance to stop before the file is finished
        if (auto f = pipeline.Finish(); f && !part.failure) part.failure = f;
      } else {
        part.drawn = false;
      }
    }
    if (lastOfCanvas) pieces.reset();
    return part;
  };
  // A part drawn: its file is put in place, or waits for the parts that read its old file.
  auto drawn = [&](std::size_t p, DrawnPart& part) {
    if (part.failure) {
      reportFailure(p, *part.failure);
    } else if (putAfter[p] > p) {
      waiting.push_back({p, std::move(part.writer)});
    } else {
      put(p, *part.writer);
    }
    putWaiting(p);
  };

  if (shares.partsInFlight <= 1) {
    ReadAhead readAhead(parts > 0 ? readingAhead : 0);
    std::unique_ptr<PartPieces> pieces;
    // The pieces of a left-to-right strip lie side by side: each band goes to all of them at once.
    const bool sideways = !run.options.vertical && !run.cuts.empty();
    for (std::size_t p = 0; p < parts && !result.stopped; ++p) {
      if (sideways) {
        const PlannedFile& file = run.files[p];
        const auto canvasIndex = static_cast<std::size_t>(file.canvas);
        const PlannedCanvas& canvas = plan.canvases[canvasIndex];
        std::size_t last = p;
        while (last + 1 < parts && run.files[last + 1].canvas == file.canvas) ++last;
        std::vector<PiecesSideBySide::Piece> side;
        for (std::size_t k = p; k <= last; ++k) {
          PiecesSideBySide::Piece& piece = side.emplace_back();
          piece.from = run.files[k].from;
          piece.width = run.files[k].width;
          try {
            piece.writer =
                MakePartWriter(format, piece.width, run.files[k].height, run.files[k].name);
          } catch (const PartWriteFailure& f) {
            piece.failure = f;
            piece.writer = std::make_unique<DiscardingWriter>();
          }
        }
        const std::int32_t bandRows = BandRowsFor(canvas.width, canvas.height);
        PiecesSideBySide writer(std::move(side), bandRows, format.alpha ? 4 : 3);
        {
          BandPipeline pipeline(writer, canvas.width, bandRows, kBandsInFlight,
                                format.alpha ? 4 : 3, converting, shares);
          const bool allDrawn =
              DrawPart(plan, file.canvas, partItems[canvasIndex], source, background, pipeline,
                       bandRows, drawing, format.alpha, &run.colour, shares, &readAhead);
          if (!allDrawn || stopHere()) {
            result.stopped = true;
            break;
          }
          if (auto f = pipeline.Finish(); f) {
            for (auto& piece : writer.Pieces()) {
              if (!piece.failure) piece.failure = f;
            }
          }
        }
        for (std::size_t k = p; k <= last; ++k) {
          PiecesSideBySide::Piece& piece = writer.Pieces()[k - p];
          if (piece.failure) {
            reportFailure(k, *piece.failure);
          } else if (putAfter[k] > k) {
            waiting.push_back({k, std::move(piece.writer)});
          } else {
            put(k, *piece.writer);
          }
          putWaiting(k);
        }
        p = last;
        continue;
      }
      DrawnPart part = drawOne(p, drawing, readAhead, pieces);
      if (!part.drawn) {
        result.stopped = true;
        break;  // the writer goes, and the staged file with it
      }
      drawn(p, part);
    }
  } else {
    // Parts side by side: each is drawn on a thread of its own, what it tells kept until its
    // turn, then told and its file put in place in order, as if drawn one after another.
    PartsAhead ahead(parts, shares.partsInFlight, readingAhead);
    for (std::size_t p = 0; p < parts && !result.stopped; ++p) {
      ahead.StartUpTo(p, drawOne);
      PartAhead& part = ahead.Wait(p, stopHere);
      bool going = !ahead.Abandoned();
      for (std::size_t e = 0; going && e < part.told.size(); ++e) {
        const ToldEvent& told = part.told[e];
        if (told.error) {
          drawing.failed(told.index, told.stage, *told.error);
        } else {
          going = drawing.starting(told.index);
        }
      }
      if (!going || !part.result.drawn || stopHere()) {
        result.stopped = true;
        break;  // the parts in flight end, and their staged files go
      }
      drawn(p, part.result);
      ahead.Done(p);
    }
  }
  if (result.stopped) return result;  // waiting parts go with their staged files
  putWaiting(parts);
  if (map && result.filesWritten.size() == parts) {
    try {
      map->Commit();
    } catch (const std::system_error& e) {
      writeFailed = true;
      fail({Stage::kSave, std::nullopt, 0, parts, map->FailureError(e.code().value())});
    }
  }
  // A run whose write failed keeps the old output: it may be all the user has.
  const bool replaced = parts == 1 && result.filesWritten.size() == 1;
  if (removeOldOutput && !replaced && !writeFailed) DeleteQuietly(request.outputFile);
  return result;
}

}  // namespace jx
