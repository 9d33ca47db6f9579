/*
 * Checks, loads and stores the output choices as text settings. Reading begins with the defaults
 * and takes over each stored value only after it passes its own check, so a bad one costs that
 * field alone. The name check is shared with the dialog, which keeps typed and stored names under
 * one rule.
 */
#include "window/OutputSettings.h"

#include <algorithm>
#include <optional>

#include "join/plan/LayoutChoices.h"
#include "window/Form1.h"
#include "window/StoredSetting.h"

namespace jx::window {

bool OutputChoices::IsDefault() const {
  return *this == OutputChoices{};
}

bool IsPlainOutputName(const std::string& name) {
  if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Plain char may be signed, and then a UTF-8 byte such as 0xC3 would be negative and count as
    // below 32; as unsigned it is 195 and passes.
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || byte < 32 || byte == 127;
  });
}

const char* ExistsName(OutputChoices::Exists exists) {
  switch (exists) {
    case OutputChoices::Exists::kNumber:
      return "number";
    case OutputChoices::Exists::kAsk:
      return "ask";
    case OutputChoices::Exists::kReplace:
      break;
  }
  // Outside the switch, so a value that matches no case also gives a name.
  return "replace";
}

OutputChoices ReadOutputSettings(services::SettingsStore& store) {
  OutputChoices c;
  if (const auto text = ReadSetting(store, "OutputFormat")) {
    if (std::find(std::begin(kOutputFormats), std::end(kOutputFormats), *text) !=
        std::end(kOutputFormats)) {
      c.format = *text;
    }
  }
  if (const auto text = ReadSetting(store, "OutputQuality")) {
    if (const auto number = ParseCount(*text, 1, 100)) c.quality = *number;
  }
  if (const auto text = ReadSetting(store, "OutputLossless")) {
    if (*text == "1" || *text == "0") c.lossless = *text == "1";
  }
  if (const auto text = ReadSetting(store, "OutputName")) {
    if (IsPlainOutputName(*text)) c.name = *text;
  }
  if (const auto text = ReadSetting(store, "OutputExists")) {
    for (auto rule : {OutputChoices::Exists::kReplace, OutputChoices::Exists::kNumber,
                      OutputChoices::Exists::kAsk}) {
      // Comparing with ExistsName keeps the stored spellings in one place; an unknown text matches
      // none and the default stays.
      if (*text == ExistsName(rule)) c.exists = rule;
    }
  }
  return c;
}

void WriteOutputSettings(services::SettingsStore& store, const OutputChoices& c) {
  WriteSetting(store, "OutputFormat", c.format);
  WriteSetting(store, "OutputQuality", std::to_string(c.quality));
  WriteSetting(store, "OutputLossless", c.lossless ? "1" : "0");
  WriteSetting(store, "OutputName", c.name);
  WriteSetting(store, "OutputExists", ExistsName(c.exists));
}

}  // namespace jx::window
