/*
 * Turns the colour tags of a run's pictures into one output colour space and, for each picture,
 * the conversion that its rows or inks need. PlanColours goes over the pictures twice: first it
 * reads each tag through TagReader and looks for a single RGB profile they share, then, with the
 * output settled, it asks Conversions for what each picture needs. The passes cannot be merged,
 * because the last picture may still rule sharing out. Both helpers live for one call and cache
 * their results, and a null profile stands for sRGB throughout.
 */
#include "join/plan/ColourPlan.h"

#include <map>
#include <utility>

namespace jx {

using colour::ColourConversion;
using colour::IccProfile;

namespace {

// What a picture's tag means: its profile, or null for sRGB (and for CMYK without a profile,
// the plain inversion of its inks), with the problem that made it so.
struct TagMeaning {
  std::shared_ptr<const IccProfile> profile;
  std::string problem;
};

// Profiles are opened once a run, however many pictures carry them.
class TagReader {
 public:
  // The order of the tests is the precedence: an sRGB chunk beats an ICC profile, which beats the
  // damaged mark, which beats the code points.
  TagMeaning Read(const platform::ColourTag& tag) {
    TagMeaning m;
    if (tag.srgbChunk) return m;
    if (tag.icc) {
      // Keyed by the profile's bytes, so pictures holding equal profiles in separate buffers share
      // one entry. A profile that failed to open is kept as well, with its problem, and is not
      // tried again.
      auto found = opened_.find(*tag.icc);
      if (found == opened_.end()) {
        TagMeaning opened;
        opened.profile = IccProfile::Open(tag.icc, opened.problem);
        found = opened_.emplace(*tag.icc, std::move(opened)).first;
      }
      // A copy, because the checks below depend on this picture too: the same profile can suit a
      // CMYK picture and be refused for an RGB one, and the cached entry must stay as opened.
      m = found->second;
      if (!m.profile) return m;
      const bool cmykProfile = m.profile->ColourModel() == IccProfile::Model::kCmyk;
      if (cmykProfile != tag.cmyk) {
        m.problem = tag.cmyk ? "a CMYK picture carries a profile that is not for CMYK"
                             : "the profile is for CMYK but the picture is not";
        m.profile = nullptr;
      } else if (m.profile->MeansSrgb()) {
        m.profile = nullptr;
      }
      return m;
    }
    if (tag.damaged) {
      m.problem = "its colour profile is damaged";
      return m;
    }
    if ((tag.primaries != 0 || tag.transfer != 0) &&
        !IccProfile::CodePointsMeanSrgb(tag.primaries, tag.transfer)) {
      const auto key = std::make_pair(tag.primaries, tag.transfer);
      auto found = described_.find(key);
      if (found == described_.end()) {
        TagMeaning made;
        made.profile = IccProfile::FromCodePoints(tag.primaries, tag.transfer, made.problem);
        found = described_.emplace(key, std::move(made)).first;
      }
      return found->second;
    }
    return m;
  }

 private:
  std::map<std::vector<std::uint8_t>, TagMeaning> opened_;
  std::map<std::pair<std::uint16_t, std::uint16_t>, TagMeaning> described_;
};

// One conversion a source profile (sRGB for null) a run.
class Conversions {
 public:
  explicit Conversions(std::shared_ptr<const IccProfile> output) : output_(std::move(output)) {}

  std::shared_ptr<const ColourConversion> From(const std::shared_ptr<const IccProfile>& source,
                                               std::string& problem) {
    // The key is an address, so a profile must outlive this map or another could take its place.
    // PlanColours holds them all in its meanings. A failed conversion is cached with its reason,
    // and `problem` is written only then.
    const IccProfile* key = source.get();
    auto found = made_.find(key);
    if (found == made_.end()) {
      std::string why;
      auto c = ColourConversion::Make(source ? source : IccProfile::Srgb(), output_, why);
      found = made_.emplace(key, std::make_pair(std::move(c), why)).first;
    }
    if (!found->second.first) problem = found->second.second;
    return found->second.first;
  }

 private:
  std::shared_ptr<const IccProfile> output_;
  std::map<const IccProfile*, std::pair<std::shared_ptr<const ColourConversion>, std::string>>
      made_;
};

}  // namespace

ColourPlan PlanColours(const std::vector<const platform::ColourTag*>& tags,
                       ColourSpaceChoice choice, std::size_t largestProfile) {
  ColourPlan plan;
  plan.choice = choice;
  plan.items.resize(tags.size());
  // The output stays null and no item gets a conversion, so the numbers pass unchanged.
  if (choice == ColourSpaceChoice::kNone) {
    for (PictureColour& item : plan.items) item.profile = "as stored";
    return plan;
  }

  TagReader reader;
  std::vector<TagMeaning> meanings(tags.size());
  // The one RGB (not sRGB) profile every tagged picture shares, if there is one.
  std::shared_ptr<const IccProfile> shared;
  bool oneShared = true;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (tags[i] == nullptr) continue;
    meanings[i] = reader.Read(*tags[i]);
    const auto& profile = meanings[i].profile;
    PictureColour& item = plan.items[i];
    item.problem = meanings[i].problem;
    if (profile) item.profile = profile->Name();
    // Grey and CMYK pictures are converted into whatever the output is.
    if (!profile || profile->ColourModel() != IccProfile::Model::kRgb) continue;
    if (!shared) {
      shared = profile;
    } else if (shared->Key() != profile->Key()) {
      oneShared = false;
    }
  }

  // Where the output has no place for a profile, the limit is 0, and a profile of even one byte is
  // too large.
  const bool keepShared = choice == ColourSpaceChoice::kAuto && shared && oneShared &&
                          shared->Bytes()->size() <= largestProfile;
  plan.output = keepShared ? shared : IccProfile::Srgb();
  plan.embedded = keepShared;
  plan.outputName = keepShared ? shared->Name() : "sRGB";

  Conversions conversions(plan.output);
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (tags[i] == nullptr) continue;
    PictureColour& item = plan.items[i];
    const auto& profile = meanings[i].profile;
    bool inks = profile && profile->ColourModel() == IccProfile::Model::kCmyk;
    // Pictures already in the output's colours pass as they are.
    const bool same = inks      ? false
                      : profile ? (keepShared && profile->Key() == shared->Key())
                                : !keepShared;
    if (same) continue;
    std::string problem;
    auto conversion = conversions.From(profile, problem);
    // With an sRGB output the picture can then pass as it is. With a shared profile it needs the
    // sRGB conversion, which goes to `rows`, hence the cleared `inks`.
    if (!conversion && profile) {
      // Read as sRGB instead.
      item.problem = problem;
      if (!keepShared) continue;
      conversion = conversions.From(nullptr, problem);
      inks = false;
    }
    (inks ? item.inks : item.rows) = std::move(conversion);
  }
  return plan;
}

}  // namespace jx
