#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/picture/Picture.h"
#include "platform/rows/PictureRows.h"
#include "platform/surface/Bitmap.h"

namespace jx {

// Where a join gets its pictures: the header probe, the rows, and the stretch.
class PictureSource {
 public:
  virtual ~PictureSource() = default;
  virtual platform::PictureInfo Probe(const std::string& path) = 0;
  virtual std::unique_ptr<platform::Bitmap> Load(const std::string& path) = 0;
  virtual std::unique_ptr<platform::Bitmap> Resample(const platform::Bitmap& picture,
                                                     std::int32_t width, std::int32_t height) = 0;

  // The picture's rows. With `hold` the picture is decoded whole at once and its file closed,
  // so that any number can be open together. Raises like Load.
  virtual std::unique_ptr<platform::PictureRows> OpenRows(const std::string& path, bool hold);
  // The same with transparency composited over `background` instead of the usual colour.
  virtual std::unique_ptr<platform::PictureRows> OpenRowsOver(const std::string& path, bool hold,
                                                              platform::RgbQuad background);
  // The rows with transparency kept: 4-byte rows with straight alpha where the picture has
  // any (see PictureRows::PixelBytes). This default gives OpenRows' rows.
  virtual std::unique_ptr<platform::PictureRows> OpenRowsWithAlpha(const std::string& path);
  // The rows read as `reading` says (see platform::RowReading). This default gives the rows
  // above that match its background and alpha, and reads CMYK inks the plain way.
  virtual std::unique_ptr<platform::PictureRows> OpenRowsReading(
      const std::string& path, const platform::RowReading& reading);
  // The rows of `rows` stretched to width x height. Raises like Resample.
  virtual std::unique_ptr<platform::PictureRows> ResampleRows(
      std::unique_ptr<platform::PictureRows> rows, std::int32_t width, std::int32_t height);
  // Only the rectangle (x, y, width, height) of the rows.
  virtual std::unique_ptr<platform::PictureRows> CropRows(
      std::unique_ptr<platform::PictureRows> rows, std::int32_t x, std::int32_t y,
      std::int32_t width, std::int32_t height);
};

// The picture files themselves, through the platform's picture services.
class FilePictureSource final : public PictureSource {
 public:
  platform::PictureInfo Probe(const std::string& path) override;
  std::unique_ptr<platform::Bitmap> Load(const std::string& path) override;
  std::unique_ptr<platform::Bitmap> Resample(const platform::Bitmap& picture, std::int32_t width,
                                             std::int32_t height) override;
  std::unique_ptr<platform::PictureRows> OpenRows(const std::string& path, bool hold) override;
  std::unique_ptr<platform::PictureRows> OpenRowsOver(const std::string& path, bool hold,
                                                      platform::RgbQuad background) override;
  std::unique_ptr<platform::PictureRows> OpenRowsWithAlpha(const std::string& path) override;
  std::unique_ptr<platform::PictureRows> OpenRowsReading(
      const std::string& path, const platform::RowReading& reading) override;
  std::unique_ptr<platform::PictureRows> ResampleRows(std::unique_ptr<platform::PictureRows> rows,
                                                      std::int32_t width,
                                                      std::int32_t height) override;
  std::unique_ptr<platform::PictureRows> CropRows(std::unique_ptr<platform::PictureRows> rows,
                                                  std::int32_t x, std::int32_t y,
                                                  std::int32_t width, std::int32_t height) override;
};

}  // namespace jx
