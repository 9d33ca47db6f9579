#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/picture/Picture.h"
#include "platform/surface/Bitmap.h"

namespace jx {

// Where a join gets its pictures: the header probe, the decode and the stretch. Load and
// Resample may run on a worker thread, beside the thread that draws.
class PictureSource {
 public:
  virtual ~PictureSource() = default;
  virtual platform::PictureInfo Probe(const std::string& path) = 0;
  virtual std::unique_ptr<platform::Bitmap> Load(const std::string& path) = 0;
  virtual std::unique_ptr<platform::Bitmap> Resample(const platform::Bitmap& picture,
                                                     std::int32_t width, std::int32_t height) = 0;
};

// The picture files themselves, through the platform's picture services.
class FilePictureSource final : public PictureSource {
 public:
  platform::PictureInfo Probe(const std::string& path) override;
  std::unique_ptr<platform::Bitmap> Load(const std::string& path) override;
  std::unique_ptr<platform::Bitmap> Resample(const platform::Bitmap& picture, std::int32_t width,
                                             std::int32_t height) override;
};

}  // namespace jx
