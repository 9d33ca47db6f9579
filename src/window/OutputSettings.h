#pragma once
#include <string>
#include <vector>

#include "platform/services/SettingsStore.h"

namespace jx::window {

// What "Output..." chooses: the format, its quality, the file's name and what happens when a
// file of that name is there already. The defaults give the first picture's format and
// `joined.<ext>`, replaced when it exists.
struct OutputChoices {
  enum class Exists { kReplace, kNumber, kAsk };

  // "first" (the first picture's format) or an extension: jpg, png, webp, tif, gif, bmp, jxl,
  // avif, heic.
  std::string format = "first";
  int quality = 85;  // JPEG and the lossy WebP, JPEG XL, AVIF and HEIC, 1 to 100
  bool lossless = false;
  std::string name = "joined";  // without extension
  Exists exists = Exists::kReplace;

  bool IsDefault() const;
  bool operator==(const OutputChoices&) const = default;
};

// The formats offered, in the dialog's order, by their stored names: "first" (the first
// picture's format), then the usual extension of every format written, in the formats' order.
const std::vector<const char*>& OutputFormatNames();

// Their captions, in the same order.
const std::vector<const char*>& OutputFormatCaptions();

// True when `name` may be an output's name: not empty, at most 200 bytes, no "/", no control
// character, and neither "." nor "..".
bool IsPlainOutputName(const std::string& name);

// The choices kept with the window's settings ("OutputFormat", "OutputQuality",
// "OutputLossless", "OutputName", "OutputExists"). A missing or bad value gives its default.
OutputChoices ReadOutputSettings(services::SettingsStore& store);
void WriteOutputSettings(services::SettingsStore& store, const OutputChoices& choices);

const char* ExistsName(OutputChoices::Exists exists);

}  // namespace jx::window
