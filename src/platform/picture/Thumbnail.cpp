/*
 * Turns a picture file into a small 24-bit bitmap. LoadThumbnail first picks a source of rows: a
 * JPEG goes through the decoder's own reduction and is then held as rows, while anything else is
 * opened as rows directly. From there both take one path, through a stretch stage if the size must
 * change, into the result from the top down.
 */
#include "platform/picture/Thumbnail.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/RuntimeError.h"
#include "platform/picture/PictureFile.h"
#include "platform/picture/PictureReader.h"
#include "platform/resample/Resample.h"
#include "platform/rows/PictureRows.h"
#include "platform/rows/RowStages.h"

namespace jx::platform {

namespace {

// The JPEG at the strongest of the decoder's reductions that keeps the thumbnail's size, or
// null for any other format.
std::unique_ptr<Bitmap> ReducedJpeg(const std::string& path, const std::string& name,
                                    std::int32_t maxSide) {
  auto file = OpenPictureFile(path, name);
  return WithPictureErrors(name, [&]() -> std::unique_ptr<Bitmap> {
    PictureReading limits;
    // Reading the header moves the file on, so the place is kept for the second reader.
    const std::uint64_t start = file->Position();
    auto reader = MakePictureReader(*file, limits);
    if (!reader) FailInvalidPicture();
    const PictureInfo info = reader->ReadInfo();
    const std::int32_t longer = std::max(info.width, info.height);
    // With a longer side of 4000 and maxSide 600, 4000 / 8 = 500 is too small and 4000 / 4 = 1000
    // is enough, so the denominator is 4.
    int denominator = 8;
    while (denominator > 1 && longer / denominator < maxSide) denominator /= 2;
    // The header is read again by a fresh reader, which then decodes.
    if (!file->Seek(start)) FailInvalidPicture();
    reader = MakePictureReader(*file, limits);
    if (!reader) FailInvalidPicture();
    return reader->ReadReduced(denominator);
  });
}

bool IsJpeg(const std::string& path, const std::string& name) {
  auto file = OpenPictureFile(path, name);
  std::uint8_t magic[3] = {};
  return file->Read(magic, 3) == 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF;
}

}  // namespace

std::int32_t ThumbnailSide(std::int32_t side, std::int32_t longer, std::int32_t maxSide) {
  if (longer <= maxSide) return std::max(side, 1);
  // Adding half the divisor rounds to nearest: 2000 of 3000 at 200 gives 401500 / 3000 = 133. A
  // very thin picture could reach 0, hence the clamp to 1.
  const std::int64_t scaled = (static_cast<std::int64_t>(side) * maxSide + longer / 2) / longer;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, 1, maxSide));
}

std::unique_ptr<Bitmap> LoadThumbnail(const std::string& path, std::int32_t maxSide,
                                      bool rowsBeforeDamage) {
  if (maxSide < 1) Raise(err::kInvalidCall);
  const std::string name = PictureDisplayName(path);
  std::unique_ptr<PictureRows> rows;
  if (IsJpeg(path, name)) {
    try {
      auto reduced = ReducedJpeg(path, name, maxSide);
      if (reduced) rows = HeldRows(std::move(reduced));
    } catch (...) {
      // The reduced decoding gives all or nothing; by rows, as a join reads it, the rows
      // before the damage still come.
      if (!rowsBeforeDamage) throw;
    }
  }
  // Also reached when the reduction gave null or its failure was swallowed above.
  if (!rows) rows = Open(path);
  const PictureInfo info = rows->Info();
  const std::int32_t longer = std::max(info.width, info.height);
  const std::int32_t w = ThumbnailSide(info.width, longer, maxSide);
  const std::int32_t h = ThumbnailSide(info.height, longer, maxSide);
  if (w != info.width || h != info.height) {
    RowStages stretch;
    stretch.width = w;
    stretch.height = h;
    rows = StageRows(std::move(rows), stretch);
  }
  auto thumbnail = Bitmap::CreateDib(w, h, 24);
  if (!thumbnail) Raise(err::kOutOfMemory);
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* row = thumbnail->TopRow(y);
    try {
      rows->Read(&row, 1);
    } catch (...) {
      // With y at 0 there is no finished row to keep, so the error goes on to the caller.
      if (!rowsBeforeDamage || y == 0) throw;
      auto kept = Bitmap::CreateDib(w, y, 24);
      if (!kept) Raise(err::kOutOfMemory);
      // Row y itself may be half written; only rows 0 to y - 1 are copied.
      for (std::int32_t k = 0; k < y; ++k) {
        std::memcpy(kept->TopRow(k), thumbnail->TopRow(k), 3 * static_cast<std::size_t>(w));
      }
      return kept;
    }
  }
  return thumbnail;
}

}  // namespace jx::platform
