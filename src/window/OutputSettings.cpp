/*
 * Keeps the output choices in the settings store and supplies the format lists the choices are
 * picked from. Quality and lossless go through the option table, while the format, the name and
 * the rule for existing files are read and written here directly. Those three are checked on
 * reading, so a bad value leaves the default in place.
 */
#include "window/OutputSettings.h"

#include <algorithm>
#include <optional>

#include "join/options/OptionTable.h"
#include "join/plan/LayoutChoices.h"
#include "platform/formats/Formats.h"
#include "window/Form1.h"
#include "window/StoredSetting.h"

namespace jx::window {

const std::vector<const char*>& OutputFormatNames() {
  // Built once, on the first call. The entries point into the formats' own strings, which must
  // outlive this list.
  static const std::vector<const char*> names = [] {
    std::vector<const char*> all{"first"};
    for (const platform::PictureFormat* format : platform::PictureFormats()) {
      if (format->Written()) all.push_back(format->writtenExtensions.front().c_str());
    }
    return all;
  }();
  return names;
}

const std::vector<const char*>& OutputFormatCaptions() {
  static const std::vector<const char*> captions = [] {
    std::vector<const char*> all{"As the first picture"};
    // The same loop and filter as in OutputFormatNames, so that one index fits both lists.
    for (const platform::PictureFormat* format : platform::PictureFormats()) {
      if (format->Written()) all.push_back(format->caption);
    }
    return all;
  }();
  return captions;
}

bool OutputChoices::IsDefault() const {
  return *this == OutputChoices{};
}

bool IsPlainOutputName(const std::string& name) {
  if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Where char is signed, the bytes of "é" in UTF-8 are negative, and without the cast they
    // would count as below 32 and the name would be refused.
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
  // Also reached by a value outside the enum, such as -1 cast from an empty selection.
  return "replace";
}

OutputChoices ReadOutputSettings(services::SettingsStore& store) {
  OutputChoices c;
  if (const auto text = ReadSetting(store, "OutputFormat")) {
    const auto& names = OutputFormatNames();
    if (std::find(names.begin(), names.end(), *text) != names.end()) {
      c.format = *text;
    }
  }
  options::RunOptions stored;
  // Seeds the options with the defaults of OutputChoices before the stored values are read over
  // them.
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
      // A text that matches no rule leaves kReplace.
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
