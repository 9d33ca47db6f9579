#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/picture/PictureReader.h"

namespace jx::platform {

class ByteSource;

// The facts of one picture format. Each format keeps its row in its own folder
// (formats/<name>/<Name>Format.cpp); Formats.cpp names every row once. The probe, the
// extensions the file dialogs, folder scans and completions offer, the output table's names,
// extensions and limits, and the Output dialog's list all come from these rows.
struct PictureFormat {
  const char* name;     // as messages name it: "PNG"
  const char* caption;  // as the Output dialog offers it
  std::vector<std::string>
      extensions;  // the files it reads, lower case; the first is the usual one
  // The extensions an output of this format may have, the first the one the Output dialog
  // stores; empty for a format that is read only.
  std::vector<std::string> writtenExtensions;
  // True when the first bytes (up to kPictureHeadBytes of them) announce the format.
  bool (*recognises)(const std::uint8_t* head, std::size_t size);
  std::unique_ptr<PictureReader> (*makeReader)(ByteSource& source, const PictureReading& limits);
  std::int32_t largestSide;    // the widest and tallest picture it writes; 0: no limit
  std::size_t largestProfile;  // the largest ICC profile a written file holds; 0: none
  bool Written() const { return !writtenExtensions.empty(); }
};

// Far past any real profile, and inside the 32-bit sizes of a PNG chunk, a RIFF chunk and a
// TIFF tag.
inline constexpr std::size_t kLargeProfile = std::size_t{1} << 30;

// The reader maker of a reader built from its source and limits.
template <typename Reader>
std::unique_ptr<PictureReader> MakeReaderOf(ByteSource& source, const PictureReading& limits) {
  return std::make_unique<Reader>(source, limits);
}

// Every format, in the order the Output dialog offers those written.
const std::vector<const PictureFormat*>& PictureFormats();

// Every extension the formats are read from, lower case, each once, in the formats' order. The
// readers choose by the first bytes, so these only decide what file dialogs, folder scans and
// completions offer.
const std::vector<std::string>& PictureExtensions();

// The first format whose first bytes `head` holds, or null.
const PictureFormat* FormatStartingWith(const std::uint8_t* head, std::size_t size);

// The format of that name ("JPEG XL"), or null.
const PictureFormat* FormatNamed(std::string_view name);

}  // namespace jx::platform
