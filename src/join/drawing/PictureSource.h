#pragma once
#include <memory>
#include <string>

#include "platform/picture/Picture.h"
#include "platform/rows/PictureRows.h"

namespace jx {

// Where a join gets its pictures: the header probe and the rows. What is done to the rows after
// (crop, stretch, colour conversion) is platform::StageRows, whatever gives them.
class PictureSource {
 public:
  virtual ~PictureSource() = default;
  virtual platform::PictureInfo Probe(const std::string& path) = 0;
  // The picture's rows, read as `reading` says. Raises like platform::Open.
  virtual std::unique_ptr<platform::PictureRows> Open(
      const std::string& path, const platform::PictureReading& reading = {}) = 0;
};

// The picture files themselves, through the platform's picture services.
class FilePictureSource final : public PictureSource {
 public:
  platform::PictureInfo Probe(const std::string& path) override;
  std::unique_ptr<platform::PictureRows> Open(
      const std::string& path, const platform::PictureReading& reading = {}) override;
};

}  // namespace jx
