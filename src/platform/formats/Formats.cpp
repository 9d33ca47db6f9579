/*
 * Gathers the format rows kept in the format folders into one ordered list and answers look-ups on
 * it by first bytes, by name and by extension. Both look-ups walk the list from the front and take
 * the first row that fits, so its order settles which format wins. The lists are built on first
 * use and then kept, so references to them stay good.
 */
#include "platform/formats/Formats.h"

#include <algorithm>

namespace jx::platform {

// Each in its format's folder.
const PictureFormat& JpegFormat();
const PictureFormat& PngFormat();
const PictureFormat& WebpFormat();
const PictureFormat& TiffFormat();
const PictureFormat& GifFormat();
const PictureFormat& BmpFormat();
const PictureFormat& JxlFormat();
const PictureFormat& AvifFormat();
const PictureFormat& HeicFormat();

const std::vector<const PictureFormat*>& PictureFormats() {
  // AVIF before HEIC: both are read by the HEIF reader, and AVIF claims only its own brands.
  static const std::vector<const PictureFormat*> formats{
      &JpegFormat(), &PngFormat(), &WebpFormat(), &TiffFormat(), &GifFormat(),
      &BmpFormat(),  &JxlFormat(), &AvifFormat(), &HeicFormat(),
  };
  return formats;
}

// An extension that two rows share keeps the place of the first; later repeats are dropped.
const std::vector<std::string>& PictureExtensions() {
  static const std::vector<std::string> extensions = [] {
    std::vector<std::string> all;
    for (const PictureFormat* format : PictureFormats()) {
      for (const std::string& e : format->extensions) {
        if (std::find(all.begin(), all.end(), e) == all.end()) all.push_back(e);
      }
    }
    return all;
  }();
  return extensions;
}

const PictureFormat* FormatStartingWith(const std::uint8_t* head, std::size_t size) {
  const auto& formats = PictureFormats();
  const auto it = std::find_if(formats.begin(), formats.end(),
                               [&](const PictureFormat* f) { return f->recognises(head, size); });
  return it == formats.end() ? nullptr : *it;
}

// Compares the text, not the pointers, and minds case: "avif" does not find "AVIF".
const PictureFormat* FormatNamed(std::string_view name) {
  const auto& formats = PictureFormats();
  const auto it = std::find_if(formats.begin(), formats.end(),
                               [&](const PictureFormat* f) { return name == f->name; });
  return it == formats.end() ? nullptr : *it;
}

}  // namespace jx::platform
