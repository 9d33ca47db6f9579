#include "window/OutputSettings.h"

#include <algorithm>
#include <optional>

#include "join/plan/LayoutChoices.h"
#include "window/Form1.h"

namespace jx::window {

namespace {

std::optional<std::string> Get(services::SettingsStore& store, const char* key) {
  try {
    return store.Get(kSettingsApplication, kSettingsSection, key);
  } catch (...) {
    return std::nullopt;  // an unreadable value is as good as a missing one
  }
}

void Set(services::SettingsStore& store, const char* key, const std::string& value) {
  store.Set(kSettingsApplication, kSettingsSection, key, value);
}

}  // namespace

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
  if (const auto text = Get(store, "OutputFormat")) {
    if (std::find(std::begin(kOutputFormats), std::end(kOutputFormats), *text) !=
        std::end(kOutputFormats)) {
      c.format = *text;
    }
  }
  if (const auto text = Get(store, "OutputQuality")) {
    if (const auto number = ParseCount(*text, 1, 100)) c.quality = *number;
  }
  if (const auto text = Get(store, "OutputLossless")) {
    if (*text == "1" || *text == "0") c.lossless = *text == "1";
  }
  if (const auto text = Get(store, "OutputName")) {
    if (IsPlainOutputName(*text)) c.name = *text;
  }
  if (const auto text = Get(store, "OutputExists")) {
    for (auto rule : {OutputChoices::Exists::kReplace, OutputChoices::Exists::kNumber,
                      OutputChoices::Exists::kAsk}) {
      if (*text == ExistsName(rule)) c.exists = rule;
    }
  }
  return c;
}

void WriteOutputSettings(services::SettingsStore& store, const OutputChoices& c) {
  Set(store, "OutputFormat", c.format);
  Set(store, "OutputQuality", std::to_string(c.quality));
  Set(store, "OutputLossless", c.lossless ? "1" : "0");
  Set(store, "OutputName", c.name);
  Set(store, "OutputExists", ExistsName(c.exists));
}

}  // namespace jx::window
