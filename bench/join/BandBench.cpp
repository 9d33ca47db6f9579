// Where the time of a streamed join goes: decoding alone, encoding alone, and both through the
// band pipeline, on 3840 x 2400 photographs. Items are bands of rows (about 4 MiB each).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "QuietHost.h"
#include "join/drawing/Band.h"
#include "join/drawing/PartDrawing.h"
#include "join/host/JoinImages.h"
#include "join/output/PartWriter.h"
#include "platform/core/ErrorReport.h"
#include "platform/picture/Encoders.h"
#include "platform/rows/PictureRows.h"

namespace {

namespace fs = std::filesystem;
constexpr std::int32_t kWidth = 3840, kHeight = 2400;

// A photograph-like picture: shading, a few shapes and fine noise.
std::unique_ptr<jx::platform::Bitmap> Photo(unsigned seed) {
  auto b = jx::platform::Bitmap::CreateDib(kWidth, kHeight, 24);
  std::mt19937 noise(seed);
  for (std::int32_t y = 0; y < kHeight; ++y) {
    std::uint8_t* row = b->TopRow(y);
    for (std::int32_t x = 0; x < kWidth; ++x) {
      const int n = static_cast<int>(noise() % 16);
      const bool ball = (x - 1900) * (x - 1900) + (y - 1200) * (y - 1200) < 600 * 600;
      row[3 * x] = static_cast<std::uint8_t>((x / 16 + n + (ball ? 90 : 0)) % 256);
      row[3 * x + 1] = static_cast<std::uint8_t>((y / 10 + seed * 30 + n) % 256);
      row[3 * x + 2] = static_cast<std::uint8_t>(((x + y) / 25 + n) % 256);
    }
  }
  return b;
}

struct Inputs {
  std::string folder;
  std::vector<std::string> photos;
  Inputs() {
    folder = (fs::temp_directory_path() / "jx-band-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    for (unsigned i = 0; i < 4; ++i) {
      photos.push_back(folder + "/photo" + std::to_string(i) + ".jpg");
      jx::platform::WriteJpeg(*Photo(i), photos.back(), 90);
    }
  }
  ~Inputs() { fs::remove_all(folder); }
};

Inputs& Shared() {
  static Inputs inputs;
  return inputs;
}

const std::int32_t kBandRows = jx::BandRowsFor(kWidth, kHeight);

void BM_DecodeBands(benchmark::State& state) {
  Shared();  // the inputs are made before timing starts
  jx::Band band(kWidth, kBandRows);
  std::int64_t bands = 0;
  for (auto _ : state) {
    for (const auto& photo : Shared().photos) {
      auto rows = jx::platform::Open(photo);
      for (std::int32_t top = 0; top < kHeight; top += kBandRows) {
        band.Reset(top, std::min(kBandRows, kHeight - top));
        std::vector<std::uint8_t*> pointers;
        for (std::int32_t i = 0; i < band.Count(); ++i) pointers.push_back(band.Row(i));
        rows->Read(pointers.data(), band.Count());
        ++bands;
      }
    }
  }
  state.SetItemsProcessed(bands);
}
BENCHMARK(BM_DecodeBands)->Unit(benchmark::kMillisecond)->UseRealTime();

// The output kinds the band benchmarks take by their argument, and their extensions.
constexpr jx::OutputKind kBenchKinds[] = {jx::OutputKind::kJpeg, jx::OutputKind::kPng,
                                          jx::OutputKind::kBitmap, jx::OutputKind::kTiff};
constexpr const char* kBenchExtensions[] = {".jpg", ".png", ".bmp", ".tif"};

// Bands of a decoded photograph written as one part (arg: 0 JPEG, 1 PNG, 2 BMP, 3 TIFF).
void BM_EncodeBands(benchmark::State& state) {
  const auto kind = kBenchKinds[state.range(0)];
  const auto photo = Photo(7);
  jx::Band band(kWidth, kBandRows);
  const std::string target = Shared().folder + "/out";
  std::int64_t bands = 0;
  for (auto _ : state) {
    auto writer = jx::MakePartWriter({kind, jx::Depth24Bit, 85}, kWidth, kHeight, target);
    for (std::int32_t top = 0; top < kHeight; top += kBandRows) {
      band.Reset(top, std::min(kBandRows, kHeight - top));
      for (std::int32_t i = 0; i < band.Count(); ++i) {
        std::copy_n(photo->TopRow(top + i), kWidth * 3, band.Row(i));
      }
      writer->Write(band);
      ++bands;
    }
    writer->Finish();
    writer->Commit();
  }
  state.SetItemsProcessed(bands);
}
BENCHMARK(BM_EncodeBands)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both at once: the four photographs top to bottom (arg as above), decoding beside encoding.
void BM_JoinBands(benchmark::State& state) {
  const char* extension = kBenchExtensions[state.range(0)];
  jx::bench::QuietHost host(Shared().photos);
  std::int64_t bands = 0;
  for (auto _ : state) {
    jx::JoinImages(host, Shared().folder + "/joined" + extension, true);
    bands += (4 * kHeight + kBandRows - 1) / kBandRows;
  }
  state.SetItemsProcessed(bands);
}
BENCHMARK(BM_JoinBands)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
