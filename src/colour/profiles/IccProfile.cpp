#include "colour/profiles/IccProfile.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace jx::colour {

namespace {

struct TransformCloser {
  void operator()(void* t) const {
    if (t != nullptr) cmsDeleteTransform(t);
  }
};
using TransformHandle = std::unique_ptr<void, TransformCloser>;

struct ProfileCloser {
  void operator()(void* p) const {
    if (p != nullptr) cmsCloseProfile(p);
  }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

struct CurveFreer {
  void operator()(cmsToneCurve* c) const {
    if (c != nullptr) cmsFreeToneCurve(c);
  }
};

struct MluFreer {
  void operator()(cmsMLU* m) const {
    if (m != nullptr) cmsMLUfree(m);
  }
};

// Transforms made only to check a profile or sample it a few hundred times are not worth
// Little CMS's precalculation, which takes longer than the whole check.
constexpr cmsUInt32Number kCheckOnly = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE;

// The header bytes that differ between copies of one profile: its date and its identity.
constexpr std::size_t kDateAt = 24, kDateBytes = 12, kIdAt = 84, kIdBytes = 16;
constexpr std::size_t kHeaderBytes = 128;

// The key is the whole profile with bytes 24 to 35 and 84 to 99 set to zero, so two copies that
// differ only there give equal keys. Input shorter than a header is kept as it is, since those
// positions may not exist.
std::string KeyOf(const std::vector<std::uint8_t>& bytes) {
  std::string key(bytes.begin(), bytes.end());
  if (key.size() >= kHeaderBytes) {
    std::fill_n(key.begin() + kDateAt, kDateBytes, '\0');
    std::fill_n(key.begin() + kIdAt, kIdBytes, '\0');
  }
  return key;
}

// The primaries of a matrix-and-curves profile, in the connection space; false for a profile
// without them.
bool ColorantsOf(cmsHPROFILE profile, std::array<double, 9>& xyz) {
  const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                   cmsSigBlueColorantTag};
  for (std::size_t k = 0; k < 3; ++k) {
    const auto* c = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[k]));
    if (c == nullptr) return false;
    xyz[3 * k] = c->X, xyz[3 * k + 1] = c->Y, xyz[3 * k + 2] = c->Z;
  }
  return true;
}

// Compares the profile's colours with sRGB's over a grid of colours and a grey ramp, through
// `toSrgb`, a 16-bit transform into sRGB.
bool ColoursAreSrgb(cmsHPROFILE profile, cmsHTRANSFORM toSrgb) {
  // Primaries far from sRGB's show at once, without sampling: a hundredth is several levels of
  // a saturated colour.
  std::array<double, 9> mine{}, srgb{};
  if (cmsIsMatrixShaper(profile) && ColorantsOf(profile, mine) &&
      ColorantsOf(IccProfile::Srgb()->Handle(), srgb)) {
    for (std::size_t k = 0; k < mine.size(); ++k) {
      if (std::abs(mine[k] - srgb[k]) > 0.01) return false;
    }
  }
  std::vector<std::uint16_t> in;
  constexpr int kSteps = 8;
  for (int r = 0; r < kSteps; ++r) {
    for (int g = 0; g < kSteps; ++g) {
      for (int b = 0; b < kSteps; ++b) {
        for (const int v : {r, g, b})
          in.push_back(static_cast<std::uint16_t>(v * 65535 / (kSteps - 1)));
      }
    }
  }
  for (int v = 0; v < 256; v += 3) {
    for (int k = 0; k < 3; ++k) in.push_back(static_cast<std::uint16_t>(v * 257));
  }
  std::vector<std::uint16_t> out(in.size());
  cmsDoTransform(toSrgb, in.data(), out.data(), static_cast<cmsUInt32Number>(in.size() / 3));
  // One 8-bit level: what converting would change at most anyway is a rounding.
  constexpr int kTolerance = 257;
  for (std::size_t k = 0; k < in.size(); ++k) {
    if (std::abs(int{in[k]} - int{out[k]}) > kTolerance) return false;
  }
  return true;
}

std::string DescriptionOf(cmsHPROFILE profile) {
  std::array<char, 256> text{};
  const cmsUInt32Number n =
      cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text.data(), text.size());
  std::string name = n > 0 ? std::string(text.data()) : std::string();
  // Only printable ASCII reaches messages and the dry run's JSON.
  std::erase_if(name, [](char c) { return c < 0x20 || c > 0x7e; });
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // A description that loses all its characters above ends here too, so the name is never empty.
  return name.empty() ? "ICC profile" : name;
}

struct Primaries {
  std::uint16_t code;
  const char* name;
  // Red, green and blue in that order, each as x, y and a luminance of 1.
  cmsCIExyYTRIPLE rgb;
  cmsCIExyY white;
};

constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};

// The result points into a static table, so it stays valid and must not be freed. A code outside
// the table gives null.
const Primaries* PrimariesOf(std::uint16_t code) {
  static const std::array<Primaries, 6> table{{
      {1, "BT.709", {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}, kD65},
      {5, "BT.601 (625 lines)", {{0.64, 0.33, 1}, {0.29, 0.60, 1}, {0.15, 0.06, 1}}, kD65},
      {6, "BT.601 (525 lines)", {{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}, kD65},
      {9, "BT.2020", {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}, kD65},
      {11, "DCI-P3", {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, {0.314, 0.351, 1}},
      {12, "Display P3", {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, kD65},
  }};
  for (const Primaries& p : table) {
    if (p.code == code) return &p;
  }
  return nullptr;
}

// The curve from coded value to light of a transfer code point; null for those not known here
// (the HDR curves among them).
std::unique_ptr<cmsToneCurve, CurveFreer> CurveOf(std::uint16_t transfer, std::string& name) {
  // Type 4: Y = (aX + b)^g for X >= d, else cX.
  auto piecewise = [](double g, double a, double b, double c, double d) {
    // Little CMS expects the parameters of type 4 in just this order.
    const cmsFloat64Number params[5] = {g, a, b, c, d};
    return std::unique_ptr<cmsToneCurve, CurveFreer>(
        cmsBuildParametricToneCurve(nullptr, 4, params));
  };
  auto gamma = [](double g) {
    return std::unique_ptr<cmsToneCurve, CurveFreer>(cmsBuildGamma(nullptr, g));
  };
  switch (transfer) {
    case 1:
    case 6:
    case 14:
    case 15:
      name = "BT.709 curve";
      // The two pieces meet at 0.081: the straight part gives 0.081 / 4.5 = 0.018, and ((0.081 +
      // 0.099) / 1.099) ^ (1 / 0.45) comes to about 0.018 as well.
      return piecewise(1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081);
    // Code 2 leaves the curve unsaid and is read as sRGB's, in step with CodePointsMeanSrgb.
    // FromCodePoints turns 0 into 2 before it calls here.
    case 2:
    case 13:
      name = "sRGB curve";
      return piecewise(2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045);
    case 4:
      name = "gamma 2.2";
      return gamma(2.2);
    case 5:
      name = "gamma 2.8";
      return gamma(2.8);
    case 8:
      name = "linear";
      return gamma(1.0);
    default:
      // `name` is left untouched here, so it means something only when a curve comes back.
      return nullptr;
  }
}

std::shared_ptr<std::vector<std::uint8_t>> SavedBytes(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  // The call with a null buffer only asks for the size; the second call below fills a buffer of
  // that size.
  if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) return nullptr;
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(size);
  if (!cmsSaveProfileToMem(profile, bytes->data(), &size)) return nullptr;
  bytes->resize(size);
  // A made profile is the same file whenever it is made.
  if (bytes->size() >= kHeaderBytes) std::fill_n(bytes->begin() + kDateAt, kDateBytes, 0);
  return bytes;
}

}  // namespace

IccProfile::IccProfile(void* handle, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                       bool meansSrgb)
    : handle_(handle), bytes_(std::move(bytes)), meansSrgb_(meansSrgb) {
  switch (cmsGetColorSpace(handle_)) {
    case cmsSigCmykData:
      model_ = Model::kCmyk;
      break;
    case cmsSigGrayData:
      model_ = Model::kGrey;
      break;
    default:
      model_ = Model::kRgb;
  }
  name_ = DescriptionOf(handle_);
  if (bytes_) key_ = KeyOf(*bytes_);
}

IccProfile::~IccProfile() {
  cmsCloseProfile(handle_);
}

std::shared_ptr<const IccProfile> IccProfile::Srgb() {
  static const std::shared_ptr<const IccProfile> srgb = [] {
    ProfileHandle handle(cmsCreate_sRGBProfile());
    if (!handle) std::abort();
    auto bytes = SavedBytes(handle.get());
    return std::shared_ptr<const IccProfile>(
        new IccProfile(handle.release(), std::move(bytes), true));
  }();
  return srgb;
}

std::shared_ptr<const IccProfile> IccProfile::Open(
    const std::shared_ptr<const std::vector<std::uint8_t>>& bytes, std::string& problem) {
  if (!bytes || bytes->size() < kHeaderBytes) {
    problem = "the profile is cut short";
    return nullptr;
  }
  ProfileHandle handle(
      cmsOpenProfileFromMem(bytes->data(), static_cast<cmsUInt32Number>(bytes->size())));
  if (!handle) {
    problem = "the profile is damaged";
    return nullptr;
  }
  const cmsColorSpaceSignature space = cmsGetColorSpace(handle.get());
  if (space != cmsSigRgbData && space != cmsSigCmykData && space != cmsSigGrayData) {
    problem = "the profile is for a colour model other than RGB, CMYK or grey";
    return nullptr;
  }
  const cmsProfileClassSignature kind = cmsGetDeviceClass(handle.get());
  if (kind == cmsSigLinkClass || kind == cmsSigAbstractClass || kind == cmsSigNamedColorClass) {
    problem = "the profile does not describe a picture's colours";
    return nullptr;
  }
  // A profile whose tables cannot make a conversion is as good as damaged. The trial conversion
  // of an RGB profile also tells whether its colours are sRGB's.
  const cmsUInt32Number in = space == cmsSigRgbData    ? TYPE_RGB_16
                             : space == cmsSigCmykData ? TYPE_CMYK_8
                                                       : TYPE_GRAY_8;
  TransformHandle trial(cmsCreateTransform(handle.get(), in, Srgb()->Handle(),
                                           space == cmsSigRgbData ? TYPE_RGB_16 : TYPE_RGB_8,
                                           INTENT_RELATIVE_COLORIMETRIC, kCheckOnly));
  if (!trial) {
    problem = "the profile's tables are damaged";
    return nullptr;
  }
  const bool meansSrgb = space == cmsSigRgbData && ColoursAreSrgb(handle.get(), trial.get());
  return std::shared_ptr<const IccProfile>(new IccProfile(handle.release(), bytes, meansSrgb));
}

bool IccProfile::CodePointsMeanSrgb(std::uint16_t primaries, std::uint16_t transfer) {
  // Unsaid (0, or 2 "unspecified") primaries and curves are sRGB's; BT.709 primaries share
  // sRGB's, and their camera curve is shown as sRGB by displays.
  const bool srgbPrimaries = primaries == 0 || primaries == 1 || primaries == 2;
  // Both halves must hold: primaries 1 with transfer 13 is sRGB, while 12 with 13 has other
  // primaries and 1 with 8 is linear, so those two are not.
  const bool srgbCurve = transfer == 0 || transfer == 1 || transfer == 2 || transfer == 6 ||
                         transfer == 13 || transfer == 14 || transfer == 15;
  return srgbPrimaries && srgbCurve;
}

std::shared_ptr<const IccProfile> IccProfile::FromCodePoints(std::uint16_t primaries,
                                                             std::uint16_t transfer,
                                                             std::string& problem) {
  // Unsaid values are filled in here: primaries 0 and transfer 0 become 1 and 2, which gives a
  // profile named "BT.709, sRGB curve". The message below still quotes the numbers as they were
  // given.
  const Primaries* p = PrimariesOf(primaries == 2 || primaries == 0 ? 1 : primaries);
  std::string curveName;
  auto curve = CurveOf(transfer == 0 ? 2 : transfer, curveName);
  if (p == nullptr || !curve) {
    problem = "its colour description (primaries " + std::to_string(primaries) + ", transfer " +
              std::to_string(transfer) + ") is not one this program converts";
    return nullptr;
  }
  // One curve serves all three channels, and `curve` goes on owning it after the profile is made.
  cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
  ProfileHandle handle(cmsCreateRGBProfile(&p->white, &p->rgb, curves));
  if (!handle) {
    problem = "its colour description could not be made into a profile";
    return nullptr;
  }
  // Display P3 primaries with sRGB's curve, stated or unsaid, are Display P3 itself and get the
  // bare name. Other pairs name both halves: 9 with 8 gives "BT.2020, linear".
  const std::string name = primaries == 12 && (transfer == 13 || transfer == 2 || transfer == 0)
                               ? std::string("Display P3")
                               : std::string(p->name) + ", " + curveName;
  std::unique_ptr<cmsMLU, MluFreer> description(cmsMLUalloc(nullptr, 1));
  // A description that cannot be set is no reason to fail, since the colours do not depend on it.
  if (description && cmsMLUsetASCII(description.get(), "en", "US", name.c_str())) {
    cmsWriteTag(handle.get(), cmsSigProfileDescriptionTag, description.get());
  }
  auto bytes = SavedBytes(handle.get());
  if (!bytes) {
    problem = "its colour description could not be made into a profile";
    return nullptr;
  }
  // Opened again from its bytes, so the profile used is the one a file embeds.
  return Open(bytes, problem);
}

bool IccProfile::HasPerceptualTables() const {
  // Asks about the input direction, from the profile's own numbers to the connection space; tables
  // for the opposite direction alone do not count.
  return cmsIsCLUT(handle_, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT) != 0;
}

}  // namespace jx::colour
