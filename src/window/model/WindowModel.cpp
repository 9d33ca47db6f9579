/*
 * Derives the output's folder, extension and name from the window's choices and gathers them with
 * the listed paths into a request for the engine. Nothing is cached, so each call reflects the
 * choices and the list at that moment.
 */
#include "window/model/WindowModel.h"

#include "join/plan/PathNames.h"
#include "platform/files/WritableFolder.h"

namespace jx::window {

std::string WindowModel::OutputFolder() const {
  return files::ExpandHome(choices_.folderText);
}

std::string WindowModel::OutputExtension() const {
  return choices_.output.format == "first" ? std::string() : choices_.output.format;
}

std::string WindowModel::FormedOutputName() const {
  const std::string chosen = OutputExtension();
  // The first picture matters only when no format is chosen; an empty list then leaves it an empty
  // string.
  const std::string first =
      chosen.empty() && list_.PathCount() > 0 ? list_.PathAt(0) : std::string();
  return FormOutputName(OutputFolder(), first, chosen, choices_.output.name);
}

std::string WindowModel::OutputFileFor(const std::string& formed) const {
  return choices_.output.exists == OutputChoices::Exists::kNumber ? FreeOutputName(formed) : formed;
}

JoinRequest WindowModel::Request(const std::string& outputFile) const {
  JoinRequest request;
  request.outputFile = outputFile;
  request.vertical = choices_.vertical;
  request.reduced = choices_.reduced;
  // Without reduction the request keeps its own default percent, whatever the slider says.
  if (request.reduced) request.percent = choices_.percent;
  request.choices = choices_.layout;
  for (std::size_t i = 0; i < list_.PathCount(); ++i) request.inputs.push_back(list_.PathAt(i));
  request.quality = choices_.output.quality;
  request.lossless = choices_.output.lossless;
  return request;
}

}  // namespace jx::window
