// What honouring colour profiles costs: eight 2000 x 1500 photographs joined top to bottom into
// JPEG, untagged (arg 0), all sharing one profile that the output keeps (arg 1), and half in
// Display P3, half in Adobe RGB, every one converted into sRGB (arg 2).
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "join/Join.h"

namespace {

namespace fs = std::filesystem;
// Measures a whole join, decoding and encoding included, over three sets of JPEG files that differ
// in their embedded colour profiles. The sets are made once, in a private temporary folder, when
// the benchmark is first entered. Profiles are built in memory as ICC bytes and embedded while
// each photograph is encoded. The argument then picks the set to join, and a join that reports
// failures ends the program, since its time would mean nothing.
constexpr int kWidth = 2000, kHeight = 1500, kPhotos = 8;

// Builds a matrix RGB profile with a D65 white point and returns it in serialised form, ready to
// embed. All three channels share one gamma curve, which can be freed early because the profile
// keeps its own copy.
std::vector<std::uint8_t> Profile(cmsCIExyYTRIPLE primaries, double gamma) {
  const cmsCIExyY white{0.3127, 0.3290, 1};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  cmsUInt32Number size = 0;
  // With a null buffer this call only reports the size needed; the second one fills the vector.
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

void WritePhoto(const std::string& path, unsigned seed, const std::vector<std::uint8_t>& profile) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that field has to be set first, and the quality call
  // has to follow because it adjusts tables set up here.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // The profile goes into marker segments near the head of the file, so it must be written after
  // compression starts and before the first row.
  if (!profile.empty()) {
    jpeg_write_icc_profile(&cinfo, profile.data(), static_cast<unsigned>(profile.size()));
  }
  std::vector<std::uint8_t> row(kWidth * 3);
  unsigned noise = seed * 2654435761u;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      noise = noise * 1103515245u + 12345u;
      // Yields -4..4 from the upper half of the state, whose bits are less regular than the low
      // ones.
      const int n = static_cast<int>((noise >> 16) % 9) - 4;
      row[x * 3] = static_cast<std::uint8_t>(std::clamp(x * 255 / kWidth + n, 0, 255));
      row[x * 3 + 1] = static_cast<std::uint8_t>(std::clamp(y * 255 / kHeight + n, 0, 255));
      // Blue has one base level per photograph: seed 3 gives 120, while seed 7 gives 280 % 256 =
      // 24. Clamping keeps the noise from wrapping at either end.
      row[x * 3 + 2] = static_cast<std::uint8_t>(std::clamp(int(seed * 40 % 256) + n, 0, 255));
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(file);
}

struct Photos {
  std::string folder;
  std::vector<std::string> untagged, shared, mixed;
  Photos() {
    folder = (fs::temp_directory_path() / "jx-colour-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    const auto p3 = Profile({{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, 2.2);
    const auto adobe = Profile({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, 2.2);
    for (unsigned i = 0; i < kPhotos; ++i) {
      const std::string n = std::to_string(i);
      untagged.push_back(folder + "/plain" + n + ".jpg");
      WritePhoto(untagged.back(), i, {});
      shared.push_back(folder + "/p3-" + n + ".jpg");
      WritePhoto(shared.back(), i, p3);
      // Even places reuse the Display P3 files already written for the shared set, so only the
      // four odd ones need encoding again.
      mixed.push_back(i % 2 == 0 ? shared.back() : folder + "/adobe" + n + ".jpg");
      if (i % 2 != 0) WritePhoto(mixed.back(), i, adobe);
    }
  }
  ~Photos() { fs::remove_all(folder); }
};

void BM_TaggedPhotos(benchmark::State& state) {
  static Photos photos;
  jx::JoinRequest request;
  request.inputs = state.range(0) == 0   ? photos.untagged
                   : state.range(0) == 1 ? photos.shared
                                         : photos.mixed;
  request.vertical = true;
  request.outputFile = photos.folder + "/joined.jpg";
  jx::JoinEvents events;
  for (auto _ : state) {
    const jx::JoinResult result = jx::Join(request, events, [] { return false; });
    if (result.failures != 0) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kPhotos);
}
BENCHMARK(BM_TaggedPhotos)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
