#include "join/drawing/PartDrawing.h"

#include "join/drawing/CaptionPainter.h"
#include "join/drawing/FramePainter.h"
#include "join/drawing/ReadAhead.h"
#include "join/drawing/SideBySide.h"
#include "platform/core/OpenFiles.h"
#include "platform/picture/PictureFile.h"
#include "platform/rows/RowStages.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace jx {

namespace {

constexpr std::int64_t kBandBytes = 4 << 20;
// Pictures are decoded ahead (ThreadShares::aheadBands) in pieces of a band's fraction. The
// bytes bound what waits; the rows of a part never hold more than its width.
constexpr std::int32_t kPiecesPerBand = 4;
std::atomic<std::int64_t> bandBytes{kBandBytes};
#ifdef NDEBUG
std::atomic<bool> poisonBands{false};
#else
std::atomic<bool> poisonBands{true};
#endif

void Fill(std::uint8_t* row, std::int32_t x, std::int32_t width, platform::RgbQuad c) {
  std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
  for (std::int32_t i = 0; i < width; ++i, p += 3) p[0] = c.blue, p[1] = c.green, p[2] = c.red;
}

// The same for rows with alpha; `c.reserved` is the alpha.
void FillAlpha(std::uint8_t* row, std::int32_t x, std::int32_t width, platform::RgbQuad c) {
  std::uint8_t* p = row + 4 * static_cast<std::size_t>(x);
  for (std::int32_t i = 0; i < width; ++i, p += 4) {
    p[0] = c.blue, p[1] = c.green, p[2] = c.red, p[3] = c.reserved;
  }
}

}  // namespace

namespace {

// One picture of the part while the bands pass over it.
struct ActiveItem {
  const PlannedItem* item = nullptr;
  std::unique_ptr<platform::PictureRows> rows;
  bool streaming = false;  // holds an open file
  bool failed = false;
  std::int32_t decodedWidth = 0;
  std::int32_t decodedHeight = 0;
  std::int32_t rowsTaken = 0;  // rows of `rows` read so far
  int pixelBytes = 3;          // of `rows`: 4 for a picture with alpha kept
  // The conversion its rows take once drawn, when the pipeline converts them.
  const colour::ColourConversion* laterConversion = nullptr;
  // One decoded row, when it differs in width or pixel size from its place.
  std::vector<std::uint8_t> scratch;
  // The band rows read into in the band being drawn, and the failure that stopped the reading.
  std::int32_t readFrom = 0;
  std::int32_t readCount = 0;
  std::exception_ptr failure;
};

// Reads every row of `rows` now, so its file closes at once: a picture past the open-file limit
// costs its placed size, never its decoded size. Rows decoded before damage are kept (fewer
// rows); the damage goes to `failure`. Nothing when not one row could be read.
std::unique_ptr<platform::PictureRows> HoldNow(std::unique_ptr<platform::PictureRows> rows,
                                               std::optional<RuntimeError>& failure) {
  const platform::PictureInfo info = rows->Info();  // outlives `rows`
  const auto bits = static_cast<std::uint16_t>(8 * rows->PixelBytes());
  auto held = platform::Bitmap::CreateDib(info.width, info.height, bits);
  if (!held) Raise(err::kOutOfMemory);
  std::int32_t y = 0;
  try {
    for (; y < info.height; ++y) {
      std::uint8_t* row = held->TopRow(y);
      rows->Read(&row, 1);
    }
  } catch (...) {
    failure = AsRuntimeError(std::current_exception());
  }
  rows.reset();
  if (y == info.height) return platform::HeldRows(std::move(held));
  if (y == 0) return nullptr;
  auto part = platform::Bitmap::CreateDib(info.width, y, bits);
  if (!part) Raise(err::kOutOfMemory);
  for (std::int32_t r = 0; r < y; ++r) {
    std::memcpy(part->TopRow(r), held->TopRow(r),
                static_cast<std::size_t>(bits / 8) * static_cast<std::size_t>(info.width));
  }
  return platform::HeldRows(std::move(part));
}

}  // namespace

class PartPainter {
 public:
  PartPainter(const JoinPlan& plan, std::int32_t part, const std::vector<std::size_t>& items,
              PictureSource& source, platform::RgbQuad background, bool alpha,
              const PartEvents& events, const ColourPlan* colours, bool convertLater,
              const ThreadShares& shares, std::int32_t bandRows, ReadAhead* readAhead)
      : alpha_(alpha),
        convertLater_(convertLater),
        colours_(colours),
        plan_(plan),
        part_(part),
        items_(items),
        source_(source),
        background_(background),
        events_(events),
        firstRowFrom_(items.size() + 1, std::numeric_limits<std::int32_t>::max()),
        maxStreaming_(
            std::clamp(platform::SpareFileHandles() - kFilesKeptFree, 0, kMaxOpenDecoders)),
        aheadRows_(std::max<std::int64_t>(bandRows, std::int64_t{shares.aheadBands} * bandRows /
                                                        std::max(shares.partsInFlight, 1))),
        mostAhead_(readAhead != nullptr && readAhead->Decodes()
                       ? static_cast<std::size_t>(shares.readingAhead)
                       : 0),
        pieceRows_(std::max(1, bandRows / kPiecesPerBand)),
        readAhead_(readAhead),
        sideBySide_(shares.reading) {
    // An item starts once the band reaches it or any item after it in the list: a picture
    // placed lower than one listed after it (aligned to the middle or the end, a grid row of
    // mixed heights) never misses the bands above it.
    for (std::size_t k = items.size(); k-- > 0;) {
      const PlannedItem& item = plan.items[items[k]];
      const bool here = item.placed && item.canvas == part;
      firstRowFrom_[k] =
          std::min(firstRowFrom_[k + 1], here ? item.y : std::numeric_limits<std::int32_t>::max());
    }
  }

  // Bands are counted from `offset` lines down the part: the part drawn as pieces.
  void SetOffset(std::int32_t offset) { offset_ = offset; }

  bool Paint(Band& band) {
    const std::int32_t top = band.Top() + offset_, end = top + band.Count();
    const PlannedCanvas& canvas = plan_.canvases[static_cast<std::size_t>(part_)];
    for (const PlannedRect& block : canvas.background) {
      const std::int32_t y0 = std::max(block.y, top), y1 = std::min(block.y + block.height, end);
      for (std::int32_t y = y0; y < y1; ++y) FillRow(band.Row(y - top), block.x, block.width);
    }
    // Items start in list order, reports with them.
    while (next_ < items_.size() && firstRowFrom_[next_] < end) {
      if (!events_.starting(items_[next_])) return false;
      const PlannedItem& item = plan_.items[items_[next_]];
      if (item.placed && item.canvas == part_) Open(item);
      ++next_;
    }
    OpenAhead(end);
    // The pictures read their rows side by side, each into its own place; what they report,
    // note and give back follows in list order.
    std::vector<ActiveItem*> drawn;
    for (auto& active : active_) {
      if (active) drawn.push_back(active.get());
    }
    // One picture alone in the band reads on the caller's thread: the others can copy its rows
    // decoded ahead.
    sharesCopies_ = drawn.size() == 1;
    sideBySide_.Run(drawn.size(), [&](std::size_t i) { ReadRows(*drawn[i], band); });
    for (ActiveItem* active : drawn) FinishRows(*active, band);
    std::erase_if(active_, [&](const std::unique_ptr<ActiveItem>& a) {
      if (a->item->y + a->item->height > end) return false;
      if (a->streaming) --streaming_;
      return true;
    });
    return true;
  }

  // Items after the last placed one (their reports still come).
  bool StartRest() {
    for (; next_ < items_.size(); ++next_) {
      if (!events_.starting(items_[next_])) return false;
      const PlannedItem& item = plan_.items[items_[next_]];
      if (item.placed && item.canvas == part_) Open(item);  // only when the part is empty of rows
    }
    active_.clear();
    early_.clear();
    return true;
  }

 private:
  void FillRow(std::uint8_t* row, std::int32_t x, std::int32_t width) {
    alpha_ ? FillAlpha(row, x, width, background_) : Fill(row, x, width, background_);
  }

  // The rows of a picture as placed: opened, cropped, stretched; with their alpha kept for a
  // part with alpha, else over the run's background. `failedStage` is the stage a failure so
  // far belongs to. `later` is set to a conversion left for the pipeline.
  std::unique_ptr<platform::PictureRows> Rows(const PlannedItem& item, Stage& failedStage,
                                              const colour::ColourConversion*& later) {
    failedStage = LoadStage(item);
    const std::size_t index = static_cast<std::size_t>(&item - plan_.items.data());
    const PictureColour* colour =
        colours_ != nullptr && index < colours_->items.size() ? &colours_->items[index] : nullptr;
    const bool convert = colour != nullptr && colour->rows;
    // A converted picture is laid over the background only once its colours are the output's.
    // Otherwise the usual colour keeps the usual reading; another shows through transparent
    // pixels too.
    const bool inks = colour != nullptr && colour->inks;
    platform::PictureReading reading;
    reading.keepAlpha = alpha_ || convert;
    if (convert || inks || !alpha_) reading.background = background_;
    if (inks) {
      reading.cmykToBgr = [inks = colour->inks](const std::uint8_t* cmyk, std::uint8_t* bgr,
                                                std::int32_t width) {
        inks->ConvertInks(cmyk, bgr, width);
      };
    }
    auto rows = source_.Open(item.path, reading);
    const auto& info = rows->Info();
    if (info.width != item.pictureWidth || info.height != item.pictureHeight) {
      // Replaced since its header was read: drawn in a place planned for another size, it
      // would show in a corner of it, or stretched.
      RaiseForFile(err::kInvalidPicture, platform::PictureDisplayName(item.path),
                   "its size changed during the run, from " + std::to_string(item.pictureWidth) +
                       "x" + std::to_string(item.pictureHeight) + " to " +
                       std::to_string(info.width) + "x" + std::to_string(info.height));
    }
    platform::RowStages stages;
    const PlannedRect& crop = item.source;
    if (crop.width > 0 && crop.height > 0 && crop.x + crop.width <= info.width &&
        crop.y + crop.height <= info.height) {
      stages.crop = {crop.x, crop.y, crop.width, crop.height};
    }
    if (item.scaled) {
      failedStage = Stage::kResample;
      stages.width = item.width;
      stages.height = item.height;
    }
    if (convert) {
      // Alpha laid over the background must wait for the conversion, which then comes first;
      // the pipeline converts every other picture in the bands, by whichever thread is free.
      const bool composite = !alpha_ && rows->PixelBytes() == 4;
      if (convertLater_ && !composite) {
        later = colour->rows.get();
      } else {
        stages.conversion = colour->rows;
        if (!alpha_) stages.over = background_;
      }
    }
    rows = platform::StageRows(std::move(rows), stages);
    return rows;
  }

  // The rows as placed, read whole now when `hold` (see HoldNow). Raises at `failedStage`.
  std::unique_ptr<platform::PictureRows> PlacedRows(const PlannedItem& item, bool hold,
                                                    Stage& failedStage,
                                                    const colour::ColourConversion*& later) {
    auto rows = Rows(item, failedStage, later);
    if (!hold) return rows;
    failedStage = LoadStage(item);
    std::optional<RuntimeError> failure;
    rows = HoldNow(std::move(rows), failure);
    if (failure) Failed(item, failedStage, *failure);
    if (!rows) throw AlreadyReported{};
    return rows;
  }

  static Stage LoadStage(const PlannedItem& item) {
    return item.scaled ? Stage::kLoadScaled : Stage::kLoad;
  }

  void Failed(const PlannedItem& item, Stage stage, const RuntimeError& error) {
    events_.failed(static_cast<std::size_t>(&item - plan_.items.data()), stage, error);
  }

  // Thrown where a failure has been reported already.
  struct AlreadyReported {};

  // A picture opened before its turn, to be decoded ahead; what opening it raised waits to be
  // reported in its turn.
  struct Early {
    std::unique_ptr<platform::PictureRows> rows;
    const colour::ColourConversion* later = nullptr;
    Stage stage = Stage::kLoad;
    std::exception_ptr failure;
  };

  // Opens the pictures not yet started that reach above the horizon, a few at most, so that
  // the threads ahead decode them while the bands above are drawn. Only the opening happens
  // here; reports, stops and failures keep their turn (see Open).
  void OpenAhead(std::int32_t drawnEnd) {
    if (mostAhead_ == 0) return;
    const std::int64_t horizon = drawnEnd + aheadRows_;
    readAhead_->SetHorizon(static_cast<std::int32_t>(
        std::min<std::int64_t>(horizon, std::numeric_limits<std::int32_t>::max())));
    for (std::size_t k = next_; k < items_.size() && early_.size() < mostAhead_; ++k) {
      if (firstRowFrom_[k] >= horizon) break;
      const PlannedItem& item = plan_.items[items_[k]];
      if (!item.placed || item.canvas != part_ || item.y >= horizon || early_.contains(&item)) {
        continue;
      }
      if (streaming_ + static_cast<int>(early_.size()) >= maxStreaming_) break;
      Early early;
      try {
        early.rows = readAhead_->Ahead(PlacedRows(item, false, early.stage, early.later), item.y,
                                       pieceRows_);
      } catch (...) {
        early.failure = std::current_exception();
      }
      early_.emplace(&item, std::move(early));
    }
  }

  // The rows as placed: those opened ahead, or opened now (see PlacedRows). A picture opened
  // in its turn is read as the bands reach it, beside the others of its band.
  std::unique_ptr<platform::PictureRows> OpenedRows(const PlannedItem& item, bool hold,
                                                    Stage& failedStage,
                                                    const colour::ColourConversion*& later) {
    const auto found = early_.find(&item);
    if (found == early_.end()) return PlacedRows(item, hold, failedStage, later);
    Early early = std::move(found->second);
    early_.erase(found);
    failedStage = early.stage;
    later = early.later;
    if (early.failure) std::rethrow_exception(early.failure);
    return std::move(early.rows);
  }

  void Open(const PlannedItem& item) {
    auto active = std::make_unique<ActiveItem>();
    active->item = &item;
    const bool hold = streaming_ >= maxStreaming_ && !early_.contains(&item);
    Stage stage = Stage::kLoad;
    try {
      active->rows = OpenedRows(item, hold, stage, active->laterConversion);
      active->decodedWidth = active->rows->Info().width;
      active->decodedHeight = active->rows->Info().height;
      active->pixelBytes = active->rows->PixelBytes();
      if (active->decodedWidth != item.width || active->pixelBytes != BandPixelBytes()) {
        active->scratch.resize(static_cast<std::size_t>(active->pixelBytes) *
                               static_cast<std::size_t>(active->decodedWidth));
      }
      active->streaming = !hold;
    } catch (const AlreadyReported&) {
      active->failed = true;
    } catch (...) {
      Failed(item, stage, AsRuntimeError(std::current_exception()));
      active->failed = true;
    }
    if (active->failed) {
      active->rows.reset();
      active->streaming = false;
    }
    if (active->streaming) ++streaming_;
    active_.push_back(std::move(active));
  }

  // Reads `count` rows of the picture into the band from band row `first`, each at the
  // picture's place. Rows are read one at a time and counted as they come, so rows read before
  // damage keep their place.
  void ReadInto(ActiveItem& a, Band& band, std::int32_t first, std::int32_t count) {
    const PlannedItem& item = *a.item;
    const std::int32_t used = std::min(a.decodedWidth, item.width);
    const auto n = static_cast<std::size_t>(BandPixelBytes());
    std::int32_t i = 0;
    if (a.scratch.empty() && readAhead_ != nullptr) {
      // Rows decoded ahead, copied on the threads the band's pictures read on.
      std::vector<std::uint8_t*> out(static_cast<std::size_t>(count));
      for (std::size_t r = 0; r < out.size(); ++r) {
        out[r] =
            band.Row(first + static_cast<std::int32_t>(r)) + n * static_cast<std::size_t>(item.x);
      }
      i = ReadAhead::CopyDecoded(
          *a.rows, out.data(), count,
          [&](std::size_t tasks, const std::function<void(std::size_t)>& task) {
            if (sharesCopies_) {
              sideBySide_.Run(tasks, task);
            } else {
              for (std::size_t k = 0; k < tasks; ++k) task(k);
            }
          });
      a.rowsTaken += i;
      a.readCount += i;
    }
    for (; i < count; ++i) {
      std::uint8_t* out = band.Row(first + i) + n * static_cast<std::size_t>(item.x);
      if (a.scratch.empty()) {
        a.rows->Read(&out, 1);
      } else {
        std::uint8_t* row = a.scratch.data();
        a.rows->Read(&row, 1);
        if (a.pixelBytes == static_cast<int>(n)) {
          std::memcpy(out, row, n * static_cast<std::size_t>(used));
        } else {
          // An opaque picture in a part with alpha.
          for (std::int32_t x = 0; x < used; ++x, row += 3, out += 4) {
            out[0] = row[0], out[1] = row[1], out[2] = row[2], out[3] = 255;
          }
        }
        FillRow(band.Row(first + i), item.x + used, item.width - used);
      }
      ++a.rowsTaken;
      ++a.readCount;
    }
  }

  // Passes over rows the bands have left behind, so the next row read is the one in place.
  void Skip(ActiveItem& a, std::int32_t count) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(a.pixelBytes) *
                                  static_cast<std::size_t>(a.decodedWidth));
    for (std::int32_t i = 0; i < count; ++i) {
      std::uint8_t* p = row.data();
      a.rows->Read(&p, 1);
    }
    a.rowsTaken += count;
  }

  int BandPixelBytes() const { return alpha_ ? 4 : 3; }

  // The rows of the picture's place that it has, as far as the band goes.
  std::int32_t DecodedEnd(const ActiveItem& a) const {
    const PlannedItem& item = *a.item;
    return a.rows && !a.failed ? item.y + std::min(a.decodedHeight, item.height) : item.y;
  }

  // Reads the picture's rows in the band into their place; a failure is kept for FinishRows.
  // Runs beside the other pictures' reading, so it touches only its picture and its place.
  void ReadRows(ActiveItem& a, Band& band) {
    a.readFrom = a.readCount = 0;
    const PlannedItem& item = *a.item;
    const std::int32_t top = band.Top() + offset_;
    const std::int32_t y0 = std::max(item.y, top);
    const std::int32_t r1 = std::min({item.y + item.height, top + band.Count(), DecodedEnd(a)});
    if (y0 >= r1) return;
    try {
      if (const std::int32_t behind = y0 - item.y - a.rowsTaken; behind > 0) Skip(a, behind);
      a.readFrom = y0 - top;
      ReadInto(a, band, y0 - top, r1 - y0);
    } catch (...) {
      a.failure = std::current_exception();
    }
  }

  // After ReadRows: notes the conversions of the rows read, reports a failure, fills what the
  // picture has no rows for, and lets go of a picture whose rows are all drawn.
  void FinishRows(ActiveItem& a, Band& band) {
    const PlannedItem& item = *a.item;
    const std::int32_t top = band.Top() + offset_;
    const std::int32_t y0 = std::max(item.y, top);
    const std::int32_t y1 = std::min(item.y + item.height, top + band.Count());
    if (y0 >= y1) return;
    if (a.laterConversion != nullptr) {
      const std::int32_t used = std::min(a.decodedWidth, item.width);
      for (std::int32_t i = 0; i < a.readCount; ++i) {
        band.AddConversion(a.laterConversion, a.readFrom + i, item.x, used);
      }
    }
    const std::int32_t decodedEnd = DecodedEnd(a);
    if (a.failure) {
      Failed(item, LoadStage(item), AsRuntimeError(std::exchange(a.failure, nullptr)));
      a.failed = true;
      a.rows.reset();
      // Rows read before the damage stay; the rest of its place shows the background.
      for (std::int32_t y = std::max(y0, item.y + a.rowsTaken); y < y1; ++y) {
        FillRow(band.Row(y - top), item.x, item.width);
      }
      return;
    }
    for (std::int32_t y = std::max(y0, std::min(y1, decodedEnd)); y < y1; ++y) {
      FillRow(band.Row(y - top), item.x, item.width);
    }
    if (y1 >= decodedEnd && a.rows) {
      a.rows.reset();  // every row it has is drawn: its file and buffers go now
      if (a.streaming) {
        a.streaming = false;
        --streaming_;
      }
    }
  }

  bool alpha_;
  bool convertLater_;  // the pipeline converts noted spans of the bands
  const ColourPlan* colours_;
  const JoinPlan& plan_;
  std::int32_t part_;
  const std::vector<std::size_t>& items_;
  PictureSource& source_;
  platform::RgbQuad background_;
  const PartEvents& events_;
  // The first row any item from this one on (in list order) is placed at.
  std::vector<std::int32_t> firstRowFrom_;
  std::size_t next_ = 0;
  int maxStreaming_;  // pictures that may stream from open files at once
  std::int32_t offset_ = 0;
  int streaming_ = 0;
  // Rows below the band drawn that may be decoded ahead, and the most pictures opened ahead.
  std::int64_t aheadRows_;
  std::size_t mostAhead_;
  std::int32_t pieceRows_;
  ReadAhead* readAhead_;       // outlives the pictures it decodes
  bool sharesCopies_ = false;  // the band's reading runs on the caller's thread alone
  std::map<const PlannedItem*, Early> early_;
  std::vector<std::unique_ptr<ActiveItem>> active_;
  SideBySide sideBySide_;
};

std::int32_t BandRowsFor(std::int32_t width, std::int32_t height) {
  const std::int64_t stride = (static_cast<std::int64_t>(width) * 3 + 3) & ~std::int64_t{3};
  const std::int64_t rows =
      std::max<std::int64_t>(1, bandBytes.load() / std::max<std::int64_t>(stride, 1));
  return static_cast<std::int32_t>(std::min<std::int64_t>(rows, std::max(height, 1)));
}

void SetBandBytes(std::int64_t bytes) {
  bandBytes = bytes > 0 ? bytes : kBandBytes;
}

void SetBandPoison(bool on) {
  poisonBands = on;
}

PartPieces::PartPieces(const JoinPlan& plan, std::int32_t part,
                       const std::vector<std::size_t>& items, PictureSource& source,
                       platform::RgbQuad background, const PartEvents& events, bool alpha,
                       const ColourPlan* colours, bool convertLater, const ThreadShares& shares,
                       std::int32_t bandRows, ReadAhead* readAhead)
    : plan_(plan),
      part_(part),
      background_(background),
      alpha_(alpha),
      events_(events),
      captions_(std::make_unique<CaptionPainter>(plan, part)) {
  if (readAhead != nullptr) readAhead->StartPart();
  // Frames blend with the pictures' corners, so those are converted before they are drawn.
  painter_ = std::make_unique<PartPainter>(
      plan, part, items, source, background, alpha, events, colours,
      convertLater && !plan.decorations.Any() && !plan.captions.style.number, shares, bandRows,
      readAhead);
}

PartPieces::~PartPieces() = default;

bool PartPieces::Draw(BandPipeline& pipeline, std::int32_t from, std::int32_t rows,
                      std::int32_t bandRows) {
  painter_->SetOffset(from);
  for (std::int32_t top = 0; top < rows; top += bandRows) {
    if (from + top > 0 && !events_.betweenBands()) return false;
    Band& band = pipeline.Acquire();
    band.Reset(top, std::min(bandRows, rows - top));
    if (poisonBands.load()) band.Poison(kBandPoison);
    const bool going = painter_->Paint(band);
    if (going) {
      PaintFrames(plan_, part_, band, background_, alpha_, from);
      captions_->Paint(band, alpha_, from);
    }
    pipeline.Submit();
    if (!going) return false;
  }
  return true;
}

bool PartPieces::Finish() {
  return painter_->StartRest();
}

bool DrawPart(const JoinPlan& plan, std::int32_t part, const std::vector<std::size_t>& items,
              PictureSource& source, platform::RgbQuad background, BandPipeline& pipeline,
              std::int32_t bandRows, const PartEvents& events, bool alpha,
              const ColourPlan* colours, const ThreadShares& shares, ReadAhead* readAhead) {
  const PlannedCanvas& canvas = plan.canvases[static_cast<std::size_t>(part)];
  PartPieces pieces(plan, part, items, source, background, events, alpha, colours,
                    pipeline.Converting(), shares, bandRows, readAhead);
  return pieces.Draw(pipeline, 0, canvas.height, bandRows) && pieces.Finish();
}

}  // namespace jx
