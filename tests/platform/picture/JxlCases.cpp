/*
 * Builds the table of JPEG XL pictures for the reader tests, each paired with the image a reader
 * should give back. One helper drives libjxl from plain pixels to finished bytes in memory, and
 * the table calls it with different alpha, loss and orientation. The expected images are worked
 * out apart from libjxl: alpha is composited pixel by pixel with the same function that was
 * encoded, and the oriented picture is turned upright. If libjxl refuses, the case is still added,
 * with empty bytes.
 */
#include <jxl/encode.h>

#include <functional>
#include <memory>

#include "BmpCases.h"

namespace jx::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

struct EncoderDeleter {
  void operator()(JxlEncoder* encoder) const { JxlEncoderDestroy(encoder); }
};

// A JPEG XL of `image` made with libjxl: with `alpha` an alpha channel of those values,
// lossless or at `distance`, stored with `orientation`; empty when libjxl refuses.
Bytes EncodeJxl(const Image& image, const std::function<int(int, int)>& alpha, bool lossless,
                float distance = 1.0f, int orientation = 1) {
  const std::unique_ptr<JxlEncoder, EncoderDeleter> holder(JxlEncoderCreate(nullptr));
  JxlEncoder* enc = holder.get();
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = static_cast<std::uint32_t>(image.width);
  info.ysize = static_cast<std::uint32_t>(image.height);
  info.bits_per_sample = 8;
  // Lossless coding needs the original colours kept: with JXL_FALSE libjxl codes in its own XYB
  // space, which does not come back exactly.
  info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
  info.orientation = static_cast<JxlOrientation>(orientation);
  if (alpha) {
    info.alpha_bits = 8;
    info.num_extra_channels = 1;
  }
  // The basic info has to go in before the channel and colour calls; extra channel 0 exists only
  // because num_extra_channels was set by now.
  if (JxlEncoderSetBasicInfo(enc, &info) != JXL_ENC_SUCCESS) return {};
  if (alpha) {
    JxlExtraChannelInfo channel;
    JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_ALPHA, &channel);
    channel.bits_per_sample = 8;
    if (JxlEncoderSetExtraChannelInfo(enc, 0, &channel) != JXL_ENC_SUCCESS) return {};
  }
  JxlColorEncoding srgb;
  JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
  if (JxlEncoderSetColorEncoding(enc, &srgb) != JXL_ENC_SUCCESS) return {};
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
  if (lossless ? JxlEncoderSetFrameLossless(settings, JXL_TRUE) != JXL_ENC_SUCCESS
               : JxlEncoderSetFrameDistance(settings, distance) != JXL_ENC_SUCCESS) {
    return {};
  }
  Bytes pixels;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgb p = image.at(x, y);
      pixels.insert(pixels.end(), {p.r, p.g, p.b});
      if (alpha) pixels.push_back(static_cast<std::uint8_t>(alpha(x, y)));
    }
  }
  const JxlPixelFormat format{alpha ? 4u : 3u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  if (JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()) != JXL_ENC_SUCCESS) {
    return {};
  }
  // Tells libjxl that no frame follows; without it the output below could not be finished.
  JxlEncoderCloseInput(enc);
  // The whole file must fit in these 65536 bytes: output is asked for once, and any status but
  // success, such as a need for more room, returns empty.
  Bytes out(1 << 16);
  std::uint8_t* next = out.data();
  std::size_t room = out.size();
  if (JxlEncoderProcessOutput(enc, &next, &room) != JXL_ENC_SUCCESS) return {};
  out.resize(static_cast<std::size_t>(next - out.data()));
  return out;
}

}  // namespace

std::vector<PictureCase> JxlCases() {
  std::vector<PictureCase> cases;
  const Image pattern = Pattern(9, 7);
  cases.push_back({"JxlLossless", EncodeJxl(pattern, {}, true), pattern});
  // Wraps within 0 to 255: at (8, 6) it is 232 + 282 = 514, so 2.
  const auto alpha = [](int x, int y) { return (x * 29 + y * 47) % 256; };
  const Image composited = MakeImage(9, 7, [&](int x, int y) {
    const Rgb p = pattern.at(x, y);
    const int a = alpha(x, y);
    return Rgb{Over240(p.r, a), Over240(p.g, a), Over240(p.b, a)};
  });
  cases.push_back({"JxlLosslessAlpha", EncodeJxl(pattern, alpha, true), composited, 32});
  const Image gradient = Gradient(16, 12);
  // libjxl strays most at the picture's edges.
  cases.push_back({"JxlLossy", EncodeJxl(gradient, {}, false, 0.5f), gradient, 24, 20});
  // Turned a quarter clockwise to show: the reader gives it upright.
  cases.push_back({"JxlOrientation6", EncodeJxl(gradient, {}, true, 0, 6), Upright(gradient, 6)});
  return cases;
}

}  // namespace jx::test
