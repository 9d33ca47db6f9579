#include "join/drawing/PictureSource.h"

#include <algorithm>

#include "platform/core/RuntimeError.h"
#include "platform/resample/Resample.h"
#include "platform/resample/ResampleRows.h"
#include "platform/rows/CropRows.h"

namespace jx {

namespace {

// Reads the whole of `rows` into a picture (used where a stretch or crop needs it whole).
std::unique_ptr<platform::Bitmap> ReadWhole(platform::PictureRows& rows) {
  const auto& info = rows.Info();
  auto picture = platform::Bitmap::CreateDib(info.width, info.height,
                                             static_cast<std::uint16_t>(8 * rows.PixelBytes()));
  if (!picture) Raise(err::kOutOfMemory);
  for (std::int32_t y = rows.RowsRead(); y < info.height; ++y) {
    std::uint8_t* row = picture->TopRow(y);
    rows.Read(&row, 1);
  }
  return picture;
}

}  // namespace

std::unique_ptr<platform::PictureRows> PictureSource::OpenRows(const std::string& path, bool) {
  auto picture = Load(path);
  if (!picture) Raise(err::kInvalidPicture);
  return platform::HoldPictureRows(std::move(picture));
}

std::unique_ptr<platform::PictureRows> PictureSource::OpenRowsOver(const std::string& path,
                                                                   bool hold, platform::RgbQuad) {
  return OpenRows(path, hold);
}

std::unique_ptr<platform::PictureRows> PictureSource::OpenRowsWithAlpha(const std::string& path) {
  return OpenRows(path, false);
}

std::unique_ptr<platform::PictureRows> PictureSource::OpenRowsReading(
    const std::string& path, const platform::RowReading& reading) {
  if (reading.keepAlpha) return OpenRowsWithAlpha(path);
  if (reading.background != platform::kBackgroundColour) {
    return OpenRowsOver(path, false, reading.background);
  }
  return OpenRows(path, false);
}

std::unique_ptr<platform::PictureRows> PictureSource::ResampleRows(
    std::unique_ptr<platform::PictureRows> rows, std::int32_t width, std::int32_t height) {
  auto whole = ReadWhole(*rows);
  rows.reset();
  auto scaled = Resample(*whole, width, height);
  if (!scaled) Raise(err::kOutOfMemory);
  return platform::HoldPictureRows(std::move(scaled));
}

std::unique_ptr<platform::PictureRows> PictureSource::CropRows(
    std::unique_ptr<platform::PictureRows> rows, std::int32_t x, std::int32_t y, std::int32_t width,
    std::int32_t height) {
  auto whole = ReadWhole(*rows);
  rows.reset();
  auto crop =
      platform::Bitmap::CreateDib(width, height, static_cast<std::uint16_t>(whole->BitCount()));
  if (!crop) Raise(err::kOutOfMemory);
  const auto n = static_cast<std::size_t>(whole->BitCount() / 8);
  for (std::int32_t r = 0; r < height; ++r) {
    std::copy_n(whole->TopRow(y + r) + n * static_cast<std::size_t>(x),
                n * static_cast<std::size_t>(width), crop->TopRow(r));
  }
  return platform::HoldPictureRows(std::move(crop));
}

platform::PictureInfo FilePictureSource::Probe(const std::string& path) {
  return platform::ProbePicture(path);
}

std::unique_ptr<platform::Bitmap> FilePictureSource::Load(const std::string& path) {
  return platform::LoadPicture(path);
}

std::unique_ptr<platform::Bitmap> FilePictureSource::Resample(const platform::Bitmap& picture,
                                                              std::int32_t width,
                                                              std::int32_t height) {
  return platform::ResamplePicture(picture, width, height);
}

std::unique_ptr<platform::PictureRows> FilePictureSource::OpenRows(const std::string& path,
                                                                   bool hold) {
  if (hold) return platform::HoldPictureRows(platform::LoadPicture(path));
  return platform::OpenPictureRows(path);
}

std::unique_ptr<platform::PictureRows> FilePictureSource::ResampleRows(
    std::unique_ptr<platform::PictureRows> rows, std::int32_t width, std::int32_t height) {
  return std::make_unique<platform::ResampleRows>(std::move(rows), width, height);
}

std::unique_ptr<platform::PictureRows> FilePictureSource::CropRows(
    std::unique_ptr<platform::PictureRows> rows, std::int32_t x, std::int32_t y, std::int32_t width,
    std::int32_t height) {
  return std::make_unique<platform::CropRows>(std::move(rows), x, y, width, height);
}

}  // namespace jx

namespace jx {

std::unique_ptr<platform::PictureRows> FilePictureSource::OpenRowsOver(
    const std::string& path, bool hold, platform::RgbQuad background) {
  if (hold) return platform::HoldPictureRows(platform::LoadPicture(path, background));
  return platform::OpenPictureRows(path, background);
}

std::unique_ptr<platform::PictureRows> FilePictureSource::OpenRowsWithAlpha(
    const std::string& path) {
  return platform::OpenPictureRowsWithAlpha(path);
}

std::unique_ptr<platform::PictureRows> FilePictureSource::OpenRowsReading(
    const std::string& path, const platform::RowReading& reading) {
  return platform::OpenPictureRows(path, reading);
}

}  // namespace jx
