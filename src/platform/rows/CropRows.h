#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rows/PictureRows.h"

namespace jx::platform {

// The rectangle (x, y, width, height) of another picture: the rows above it are read and
// dropped, and of each row only the columns inside it are handed out. Raises 5 for a rectangle
// that is empty or leaves the picture.
class CropRows final : public CountedRows {
 public:
  CropRows(std::unique_ptr<PictureRows> source, std::int32_t x, std::int32_t y, std::int32_t width,
           std::int32_t height);

 private:
  void ReadNext(std::uint8_t* const* rows, std::int32_t count) override;

  std::unique_ptr<PictureRows> source_;
  std::int32_t x_;
  std::int32_t y_;
  std::vector<std::uint8_t> row_;  // one whole source row
};

}  // namespace jx::platform
