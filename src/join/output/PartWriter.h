#pragma once
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "imaging/OutputColourDepth.h"
#include "join/drawing/Band.h"
#include "join/output/OutputFormat.h"
#include "platform/core/RuntimeError.h"

namespace jx {

// Which of a part's two write steps a failure belongs to: colours matched or bitmap written
// (save), or the file encoded (encode).
enum class WriteStage { kSave, kEncode };

// A failure while writing a part, with the stage it is reported at.
struct PartWriteFailure {
  WriteStage stage;
  RuntimeError error;
};

// What a part is written as.
struct PartFormat {
  OutputKind kind = OutputKind::kBitmap;
  OutputColourDepth depth = Depth24Bit;
  int quality = kJpegQuality;  // JPEG, WebP, JPEG XL, AVIF and HEIC
  bool lossless = false;       // WebP, JPEG XL, AVIF and HEIC
  // Rows carry alpha (blue-green-red-alpha) and the file keeps it as its format does (see
  // AlphaStore).
  bool alpha = false;
  // The ICC profile each file embeds; null: none.
  std::shared_ptr<const std::vector<std::uint8_t>> iccProfile{};
  // Below 24 bits: the colour table the pixels are matched to (at most the depth's 2, 16 or
  // 256 entries); empty: the depth's own table (black and white, 16 colours, halftone).
  std::vector<platform::RgbQuad> table{};
  // The threads the encoder may compress on (the run's compressing share).
  int threads = 1;
};

// Writes one output part from its bands, top band first, into a file staged beside its target
// (see StagedFile): the target is replaced only by Commit, after Finish. Every failure throws
// PartWriteFailure. Write and Finish may run on another thread than the one that made the
// writer; Commit runs on the maker's.
class PartWriter {
 public:
  virtual ~PartWriter() = default;
  virtual void Write(const Band& band) = 0;
  virtual void Finish() = 0;
  virtual void Commit() = 0;
};

// The writer for a part of width x height in `format` under `target`. Throws PartWriteFailure
// when the file cannot be made.
std::unique_ptr<PartWriter> MakePartWriter(const PartFormat& format, std::int32_t width,
                                           std::int32_t height, const std::string& target);

// True when the format and depth need every pixel of a part before the first is written (see
// Holding): such a part is held whole.
bool HoldsWholePart(const PartFormat& format);

// Runs `body`, turning whatever it throws into PartWriteFailure at `stage`.
template <typename F>
void AtStage(WriteStage stage, F&& body);

template <typename F>
void AtStage(WriteStage stage, F&& body) {
  try {
    body();
  } catch (const PartWriteFailure&) {
    throw;
  } catch (...) {
    throw PartWriteFailure{stage, AsRuntimeError(std::current_exception())};
  }
}

}  // namespace jx
