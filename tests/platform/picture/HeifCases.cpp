#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <string>

#include "BmpCases.h"

namespace jx::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

struct HeifSpec {
  heif_compression_format format = heif_compression_HEVC;
  int bitDepth = 8;
  bool alpha = false;
  bool lossless = false;
  int quality = 90;
  heif_orientation orientation = heif_orientation_normal;
  int sizeBeforeTheTurn = 0;  // SizeBeforeTheTurn: 1 with the turn listed first, 2 last
  std::vector<std::uint8_t> iccProfile{};  // a 'prof' colour box when not empty
  int primaries = 0, transfer = 0;         // an 'nclx' colour box of these code points; 0: none
};

heif_error WriteToVector(heif_context*, const void* data, size_t size, void* user) {
  auto* v = static_cast<Bytes*>(user);
  const auto* p = static_cast<const std::uint8_t*>(data);
  v->insert(v->end(), p, p + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

// The file libheif writes for `image` (and `alpha`, 0 to 255 per pixel), or an empty one when
// this machine's libheif has no encoder for the format.
Bytes EncodeHeif(const Image& image, const std::function<int(int, int)>& alpha,
                 const HeifSpec& spec) {
  std::unique_ptr<heif_context, void (*)(heif_context*)> ctx(heif_context_alloc(),
                                                             heif_context_free);
  heif_encoder* rawEncoder = nullptr;
  if (heif_context_get_encoder_for_format(ctx.get(), spec.format, &rawEncoder).code !=
      heif_error_Ok) {
    return {};
  }
  std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(rawEncoder, heif_encoder_release);
  // Every test process makes these files: the fastest settings, and no threads to start.
  if (spec.format == heif_compression_HEVC) {
    heif_encoder_set_parameter(encoder.get(), "preset", "ultrafast");
    heif_encoder_set_parameter(encoder.get(), "x265:pools", "none");
    heif_encoder_set_parameter(encoder.get(), "x265:frame-threads", "1");
  } else {
    heif_encoder_set_parameter(encoder.get(), "speed", "9");
    heif_encoder_set_parameter(encoder.get(), "threads", "1");
  }
  heif_encoder_set_lossy_quality(encoder.get(), spec.quality);
  heif_encoder_set_lossless(encoder.get(), spec.lossless ? 1 : 0);

  const bool deep = spec.bitDepth > 8;
  const heif_chroma chroma =
      deep ? (spec.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
           : (spec.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  heif_image* rawImage = nullptr;
  heif_image_create(image.width, image.height, heif_colorspace_RGB, chroma, &rawImage);
  std::unique_ptr<heif_image, void (*)(const heif_image*)> img(rawImage, heif_image_release);
  heif_image_add_plane(img.get(), heif_channel_interleaved, image.width, image.height,
                       spec.bitDepth);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(img.get(), heif_channel_interleaved, &stride);
  const int channels = spec.alpha ? 4 : 3;
  const int max = (1 << spec.bitDepth) - 1;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgb p = image.at(x, y);
      const int values[4] = {p.r, p.g, p.b, alpha ? alpha(x, y) : 255};
      for (int c = 0; c < channels; ++c) {
        if (deep) {
          // Spread over the deeper range, so that reducing it to 8 bits gives the value back.
          const int v = (values[c] * max + 127) / 255;
          std::uint8_t* s = plane + std::size_t(y) * stride + (std::size_t(x) * channels + c) * 2;
          s[0] = std::uint8_t(v & 0xFF);
          s[1] = std::uint8_t(v >> 8);
        } else {
          plane[std::size_t(y) * stride + std::size_t(x) * channels + c] = std::uint8_t(values[c]);
        }
      }
    }
  }
  std::unique_ptr<heif_encoding_options, void (*)(heif_encoding_options*)> options(
      heif_encoding_options_alloc(), heif_encoding_options_free);
  options->image_orientation = spec.orientation;
  if (!spec.iccProfile.empty()) {
    heif_image_set_raw_color_profile(img.get(), "prof", spec.iccProfile.data(),
                                     spec.iccProfile.size());
  }
  std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx*)> nclx(
      heif_nclx_color_profile_alloc(), heif_nclx_color_profile_free);
  if (spec.primaries != 0) {
    heif_nclx_color_profile_set_color_primaries(nclx.get(), std::uint16_t(spec.primaries));
    heif_nclx_color_profile_set_transfer_characteristics(nclx.get(), std::uint16_t(spec.transfer));
    heif_nclx_color_profile_set_matrix_coefficients(nclx.get(), 6);
    nclx->full_range_flag = 1;
    heif_image_set_nclx_color_profile(img.get(), nclx.get());
    options->output_nclx_profile = nclx.get();
    options->save_two_colr_boxes_when_ICC_and_nclx_available = 1;
  }
  if (heif_context_encode_image(ctx.get(), img.get(), encoder.get(), options.get(), nullptr).code !=
      heif_error_Ok) {
    return {};
  }
  Bytes bytes;
  heif_writer writer{1, WriteToVector};
  if (heif_context_write(ctx.get(), &writer, &bytes).code != heif_error_Ok) return {};
  return bytes;
}

// The file as early AVIF writers made it: the stored size ('ispe') before the turn (libheif
// 1.15 stores it after the turn), and the turn and mirroring ('irot', 'imir') listed before it
// (`turnFirst`, as libheif lists them) or after every other property. Boxes change in place.
Bytes SizeBeforeTheTurn(Bytes bytes, bool turnFirst) {
  auto get = [&](std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | bytes.at(at + std::size_t(i));
    return v;
  };
  // Calls `visit(type, body, end)` for each box in [at, end).
  auto each = [&](std::size_t at, std::size_t end, const auto& visit) {
    while (at + 8 <= end) {
      const std::size_t size = get(at, 4);
      if (size < 8 || at + size > end) return;
      visit(std::string(bytes.begin() + std::ptrdiff_t(at + 4),
                        bytes.begin() + std::ptrdiff_t(at + 8)),
            at + 8, at + size);
      at += size;
    }
  };
  std::vector<std::string> properties;
  std::size_t ipma = 0, ipmaEnd = 0;
  each(0, bytes.size(), [&](const std::string& type, std::size_t body, std::size_t end) {
    if (type != "meta") return;
    each(body + 4, end, [&](const std::string& t, std::size_t b, std::size_t e) {
      if (t != "iprp") return;
      each(b, e, [&](const std::string& part, std::size_t pb, std::size_t pe) {
        if (part == "ipco") {
          each(pb, pe, [&](const std::string& p, std::size_t body2, std::size_t) {
            properties.push_back(p);
            // Version and flags, then width and height: swapped.
            if (p == "ispe") {
              std::swap_ranges(bytes.begin() + std::ptrdiff_t(body2 + 4),
                               bytes.begin() + std::ptrdiff_t(body2 + 8),
                               bytes.begin() + std::ptrdiff_t(body2 + 8));
            }
          });
        } else if (part == "ipma") {
          ipma = pb;
          ipmaEnd = pe;
        }
      });
    });
  });
  if (ipma == 0) return {};
  if (turnFirst) return bytes;
  const int idBytes = bytes[ipma] >= 1 ? 4 : 2;
  const int indexBytes = (bytes[ipma + 3] & 1) != 0 ? 2 : 1;
  std::size_t at = ipma + 8;
  for (std::uint64_t entries = get(ipma + 4, 4); entries > 0 && at < ipmaEnd; --entries) {
    const int count = bytes.at(at + std::size_t(idBytes));
    at += std::size_t(idBytes) + 1;
    std::vector<std::vector<std::uint8_t>> list, transforms;
    for (int i = 0; i < count; ++i) {
      const std::size_t a = at + std::size_t(i * indexBytes);
      std::vector<std::uint8_t> item(bytes.begin() + std::ptrdiff_t(a),
                                     bytes.begin() + std::ptrdiff_t(a + std::size_t(indexBytes)));
      const std::size_t index = get(a, indexBytes) & (indexBytes == 2 ? 0x7FFF : 0x7F);
      const bool last = index >= 1 && index <= properties.size() &&
                        (properties[index - 1] == "irot" || properties[index - 1] == "imir");
      (last ? transforms : list).push_back(item);
    }
    list.insert(list.end(), transforms.begin(), transforms.end());
    for (const auto& item : list) {
      std::copy(item.begin(), item.end(), bytes.begin() + std::ptrdiff_t(at));
      at += item.size();
    }
  }
  return bytes;
}

Image Composited(const Image& image, const std::function<int(int, int)>& alpha) {
  return MakeImage(image.width, image.height, [&](int x, int y) {
    const Rgb p = image.at(x, y);
    const int a = alpha(x, y);
    return Rgb{Over240(p.r, a), Over240(p.g, a), Over240(p.b, a)};
  });
}

// Every case, with its file only when `encode` (names alone cost nothing).
std::vector<PictureCase> MakeHeifCases(bool encode) {
  std::vector<PictureCase> cases;
  auto add = [&](std::string name, const Image& image, const std::function<int(int, int)>& alpha,
                 const HeifSpec& spec, const Image& expected, int tolerance) {
    // Empty when not asked for, or when this machine has no encoder for the format.
    Bytes bytes = encode ? EncodeHeif(image, alpha, spec) : Bytes{};
    if (spec.sizeBeforeTheTurn != 0 && !bytes.empty()) {
      bytes = SizeBeforeTheTurn(std::move(bytes), spec.sizeBeforeTheTurn == 1);
    }
    cases.push_back({std::move(name), std::move(bytes), expected, spec.alpha ? 32 : 24, tolerance});
  };
  const Image g = Gradient(64, 48);
  add("HeicLossy", g, {}, {}, g, 10);
  add("HeicOddSize", Gradient(37, 23), {}, {}, Gradient(37, 23), 10);
  add("Heic10Bit", g, {}, {.bitDepth = 10}, g, 10);
  add("Heic12Bit", g, {}, {.bitDepth = 12}, g, 10);
  const auto halves = [](int x, int) { return x < 24 ? 255 : x < 40 ? 128 : 0; };
  add("HeicAlpha", g, halves, {.alpha = true}, Composited(g, halves), 12);
  for (const int o : {2, 3, 6, 8}) {
    add("HeicOrientation" + std::to_string(o), g, {},
        {.orientation = static_cast<heif_orientation>(o)}, Upright(g, o), 10);
  }
  add("AvifLossy", g, {}, {.format = heif_compression_AV1}, g, 10);
  add("AvifAlpha", g, halves, {.format = heif_compression_AV1, .alpha = true},
      Composited(g, halves), 12);
  add("AvifOrientation6", g, {},
      {.format = heif_compression_AV1, .orientation = heif_orientation_rotate_90_cw}, Upright(g, 6),
      10);
  // Turned (and mirrored) as early AVIF writers stored it, the turn listed first or last.
  for (const int o : {6, 7}) {
    for (const int order : {1, 2}) {
      add("AvifOrientation" + std::to_string(o) +
              (order == 1 ? "TurnBeforeStoredSize" : "TurnAfterStoredSize"),
          g, {},
          {.format = heif_compression_AV1,
           .orientation = static_cast<heif_orientation>(o),
           .sizeBeforeTheTurn = order},
          Upright(g, o), 10);
    }
  }
  return cases;
}

}  // namespace

std::vector<PictureCase> HeifCases() {
  // Encoding takes a while; every caller in a process gets the same files.
  static const std::vector<PictureCase> cases = [] {
    std::vector<PictureCase> made = MakeHeifCases(true);
    std::erase_if(made, [](const PictureCase& c) { return c.bytes.empty(); });
    return made;
  }();
  return cases;
}

std::vector<std::uint8_t> EncodeHeifColour(const Image& image, bool av1,
                                           const std::vector<std::uint8_t>& iccProfile,
                                           int primaries, int transfer) {
  HeifSpec spec;
  if (av1) spec.format = heif_compression_AV1;
  spec.iccProfile = iccProfile;
  spec.primaries = primaries;
  spec.transfer = transfer;
  return EncodeHeif(image, {}, spec);
}

std::vector<std::string> HeifCaseNames() {
  std::vector<std::string> names;
  for (const PictureCase& c : MakeHeifCases(false)) names.push_back(c.name);
  return names;
}

PictureCase HeifCase(const std::string& name) {
  for (const PictureCase& c : HeifCases()) {
    if (c.name == name) return c;
  }
  return {name, {}, {}, 24, 0};
}

}  // namespace jx::test

// The leak checker of the sanitizer builds passes over blocks the codec libraries never free:
// x265 keeps some of its encoder until the process ends (only the tests encode HEIC), and
// libheif 1.15 drops a small block of its AV1 decoder's input when the decoder refuses it. Weak:
// the HEIC writer, where it is linked, says the same.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libx265.so\nleak:libdav1d.so\n";
}
