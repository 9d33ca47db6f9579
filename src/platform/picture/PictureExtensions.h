#pragma once
#include <string>
#include <vector>

namespace jx::platform {

// Every extension of the formats the readers take, lower case. The readers choose by the first
// bytes, so these only decide what file dialogs, folder scans and completions offer.
inline const std::vector<std::string>& PictureExtensions() {
  static const std::vector<std::string> extensions{"jpg",  "jpeg", "jpe",  "jfif", "bmp",  "dib",
                                                   "gif",  "png",  "webp", "heic", "heif", "hif",
                                                   "avif", "tif",  "tiff", "jxl"};
  return extensions;
}

}  // namespace jx::platform
