#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace jx::colour {

// An ICC profile opened with Little CMS, with the bytes a file embeds for it.
class IccProfile {
 public:
  enum class Model { kRgb, kCmyk, kGrey };

  // Little CMS's own sRGB profile.
  static std::shared_ptr<const IccProfile> Srgb();
  // A stored profile; null with `problem` saying why it cannot be used (damaged, not a display
  // or input profile, a colour model rows cannot carry).
  static std::shared_ptr<const IccProfile> Open(
      const std::shared_ptr<const std::vector<std::uint8_t>>& bytes, std::string& problem);
  // An RGB profile made from ISO/IEC 23091-2 code points for primaries and transfer (HEIF's
  // colour description); null with `problem` for those it does not know.
  static std::shared_ptr<const IccProfile> FromCodePoints(std::uint16_t primaries,
                                                          std::uint16_t transfer,
                                                          std::string& problem);
  // True for code points that mean sRGB or leave it unsaid: their numbers are read as sRGB.
  static bool CodePointsMeanSrgb(std::uint16_t primaries, std::uint16_t transfer);

  IccProfile(const IccProfile&) = delete;
  IccProfile& operator=(const IccProfile&) = delete;
  ~IccProfile();

  void* Handle() const { return handle_; }  // the cmsHPROFILE
  Model ColourModel() const { return model_; }
  // Its colours are sRGB's: within half a level of Little CMS's sRGB everywhere, so its numbers
  // need no conversion.
  bool MeansSrgb() const { return meansSrgb_; }
  // It holds tables for the perceptual intent (a table-based profile, not a matrix and curves).
  bool HasPerceptualTables() const;
  // Its description ("Display P3"), or "ICC profile" when it has none.
  const std::string& Name() const { return name_; }
  const std::shared_ptr<const std::vector<std::uint8_t>>& Bytes() const { return bytes_; }
  // Equal for profiles stored with the same bytes, their dates and identities aside.
  const std::string& Key() const { return key_; }

 private:
  IccProfile(void* handle, std::shared_ptr<const std::vector<std::uint8_t>> bytes, bool meansSrgb);

  void* handle_;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  Model model_ = Model::kRgb;
  bool meansSrgb_ = false;
  std::string name_;
  std::string key_;
};

}  // namespace jx::colour
