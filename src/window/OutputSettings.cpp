#include "window/OutputSettings.h"

#include <algorithm>
#include <optional>

#include "join/options/OptionTable.h"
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
  options::RunOptions stored;
  stored.quality = c.quality;
  stored.lossless = c.lossless;
  options::ReadSettings(
      options::TheOptions(), options::Panel::kOutput,
      [&](const char* key) { return ReadSetting(store, key); }, stored);
  c.quality = stored.quality;
  c.lossless = stored.lossless;
  if (const auto text = ReadSetting(store, "OutputName")) {
    if (IsPlainOutputName(*text)) c.name = *text;
  }
  if (const auto text = ReadSetting(store, "OutputExists")) {
    for (auto rule : {OutputChoices::Exists::kReplace, OutputChoices::Exists::kNumber,
                      OutputChoices::Exists::kAsk}) {
      if (*text == ExistsName(rule)) c.exists = rule;
    }
  }
  return c;
}

void WriteOutputSettings(services::SettingsStore& store, const OutputChoices& c) {
  WriteSetting(store, "OutputFormat", c.format);
  options::RunOptions choices;
  choices.quality = c.quality;
  choices.lossless = c.lossless;
  options::WriteSettings(
      options::TheOptions(), options::Panel::kOutput, choices,
      [&](const char* key, const std::string& text) { WriteSetting(store, key, text); });
  WriteSetting(store, "OutputName", c.name);
  WriteSetting(store, "OutputExists", ExistsName(c.exists));
}

}  // namespace jx::window
