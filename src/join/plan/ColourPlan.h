#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour/profiles/ColourConversion.h"
#include "colour/profiles/IccProfile.h"
#include "join/plan/LayoutChoices.h"
#include "platform/picture/Picture.h"

namespace jx {

// How one picture's colours reach the output.
struct PictureColour {
  // What its file says its colours are: "sRGB" when it says nothing (or sRGB), else its
  // profile's name.
  std::string profile = "sRGB";
  // Why what the file says is not used, so the picture is read as sRGB; empty when it is used.
  std::string problem;
  // Its rows' conversion into the output's colours; null where its numbers pass as they are.
  std::shared_ptr<const colour::ColourConversion> rows;
  // A CMYK picture with a profile: its inks' conversion into the output's colours.
  std::shared_ptr<const colour::ColourConversion> inks;
};

struct ColourPlan {
  ColourSpaceChoice choice = ColourSpaceChoice::kAuto;
  // The output's colours; null when the numbers are kept as stored.
  std::shared_ptr<const colour::IccProfile> output;
  // The output files embed the output's profile.
  bool embedded = false;
  // "sRGB", a profile's name, or "as stored".
  std::string outputName = "as stored";
  std::vector<PictureColour> items;  // by list index; what a picture without a header gets too
};

// The colours of a run from its pictures' tags (`tags[i]` null for a picture whose header
// could not be read), for an output that can embed a profile of up to `largestProfile` bytes
// (0: none).
// Auto: when every picture tagged with a profile other than sRGB carries the same RGB profile
// and the output can embed it, the output is in that profile and those pictures pass as they
// are; otherwise the output is sRGB. Every other picture is converted into the output's colours.
ColourPlan PlanColours(const std::vector<const platform::ColourTag*>& tags,
                       ColourSpaceChoice choice, std::size_t largestProfile);

}  // namespace jx
