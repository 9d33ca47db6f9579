// Reading 3000 x 2000 pictures of each format (whole, and by rows in bands of 16), probing,
// resampling and writing JPEG, PNG, JPEG XL, AVIF and HEIC. The inputs are made at start in a
// temporary folder, or in $JX_PICTURE_BENCH_DIR when set (bench/picture/compare_with_libjpeg.sh
// times djpeg and cjpeg on the same files).
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/formats/avif/AvifWriter.h"
#include "platform/formats/heif/HeicWriter.h"
#include "platform/formats/jxl/JxlWriter.h"
#include "platform/formats/png/PngBandWriter.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/Picture.h"
#include "platform/resample/Resample.h"
#include "platform/rows/PictureRows.h"

namespace {

using jx::platform::Bitmap;

// Each benchmark here works from one drawn picture, made on the first call of TheInputs and kept
// until the program ends. Making it also writes the files that the loading, row-reading and
// probing runs open, while the writers and the resampler take the picture from memory. Benchmarks
// that use a file ask for its path before their loop, which keeps the making of the inputs out of
// their time. Output goes to the same folder under other names, so the input files stay as they
// were.
constexpr int kWidth = 3000, kHeight = 2000;

// Something like a photograph for the codecs: smooth light, edges, texture and sensor noise.
std::unique_ptr<Bitmap> PhotoLike() {
  auto b = Bitmap::CreateDib(kWidth, kHeight, 24);
  // The fixed seed gives the same noise in every run, so timings and file sizes can be compared
  // between runs.
  std::mt19937 random(7);
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* p = b->TopRow(y);
    for (int x = 0; x < kWidth; ++x, p += 3) {
      // light lies between 0 and 1, and the stripes are blocks of 97 x 61 pixels, every third one
      // along a row. At x = 0, y = 0, light is 0.5, the block is a stripe and texture is 0, so
      // blue is 120, green 130 and red 130, each plus the same noise of -6 to 6.
      const double light = 0.5 + 0.5 * std::sin(x * 0.004) * std::cos(y * 0.003);
      const bool stripe = ((x / 97 + y / 61) % 3) == 0;
      const int noise = int(random() % 13) - 6;
      const double texture = 20 * std::sin(x * 0.21 + y * 0.13);
      // The formulas below stay within 14 and 246, so this only drops the fraction. The limits
      // matter once a term is made larger, as a double outside the byte's range has no defined
      // conversion.
      auto clamp = [](double v) { return std::uint8_t(std::min(255.0, std::max(0.0, v))); };
      p[0] = clamp(60 + 120 * light + texture + noise);
      p[1] = clamp((stripe ? 180 : 90) * light + 40 + noise);
      p[2] = clamp(200 * (1 - light) + 30 + texture / 2 + noise);
    }
  }
  return b;
}

// Writes the 14-byte file header, the 40-byte information header and then the bitmap's memory as
// it lies. That works without row padding of its own because the picture's rows are 9000 bytes,
// already a multiple of 4.
void WriteBmp24(const Bitmap& b, const std::string& path) {
  std::vector<std::uint8_t> h(54, 0);
  // Stores a number lowest byte first, as BMP asks, whatever the machine's own order: 18,000,054
  // becomes B6 A8 12 01.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = std::uint8_t(v >> (8 * i));
  };
  h[0] = 'B', h[1] = 'M';
  put32(2, 54 + std::uint32_t(b.SizeImage()));
  put32(10, 54);
  put32(14, 40);
  put32(18, std::uint32_t(b.Width()));
  // A positive height means that the bottom row comes first in the file, so Bits() has to hold the
  // rows in that order.
  put32(22, std::uint32_t(b.Height()));
  h[26] = 1, h[28] = 24;
  put32(34, std::uint32_t(b.SizeImage()));
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(h.data()), 54);
  out.write(reinterpret_cast<const char*>(b.Bits()), b.SizeImage());
}

// PPM keeps rows top to bottom, without padding, as red-green-blue, so each row is swapped into a
// buffer of exactly three bytes a pixel. No benchmark here opens the result; it is input for
// cjpeg, which reads this format.
void WritePpm(const Bitmap& b, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << b.Width() << " " << b.Height() << "\n255\n";
  std::vector<std::uint8_t> row(std::size_t(b.Width()) * 3);
  for (int y = 0; y < b.Height(); ++y) {
    const std::uint8_t* p = b.TopRow(y);
    for (int x = 0; x < b.Width(); ++x) {
      row[3 * x] = p[3 * x + 2], row[3 * x + 1] = p[3 * x + 1], row[3 * x + 2] = p[3 * x];
    }
    out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
  }
}

struct Inputs {
  std::filesystem::path dir;
  // Set only for a folder made here, so that the destructor never deletes one the user named.
  bool temporary = false;
  std::unique_ptr<Bitmap> picture;
  std::string File(const char* name) const { return (dir / name).string(); }

  Inputs() {
    if (const char* given = std::getenv("JX_PICTURE_BENCH_DIR")) {
      dir = given;
      std::filesystem::create_directories(dir);
    } else {
      std::string pattern = (std::filesystem::temp_directory_path() / "jx-bench-XXXXXX").string();
      dir = mkdtemp(pattern.data());
      temporary = true;
    }
    picture = PhotoLike();
    jx::platform::WriteJpeg(*picture, File("photo.jpg"), 85);
    jx::platform::WritePng(*picture, File("photo.png"));
    WriteBmp24(*picture, File("photo.bmp"));
    WritePpm(*picture, File("photo.ppm"));
  }
  ~Inputs() {
    if (temporary) std::filesystem::remove_all(dir);
  }
};

Inputs& TheInputs() {
  // Built at the first call, not at program start, and destroyed at normal exit, which is when a
  // temporary folder goes.
  static Inputs inputs;
  return inputs;
}

void Load(benchmark::State& state, const char* name) {
  const std::string path = TheInputs().File(name);
  for (auto _ : state) benchmark::DoNotOptimize(jx::platform::LoadPicture(path));
  state.SetItemsProcessed(state.iterations() * std::int64_t{kWidth} * kHeight);
}

void BM_LoadJpeg(benchmark::State& state) {
  Load(state, "photo.jpg");
}
void BM_LoadPng(benchmark::State& state) {
  Load(state, "photo.png");
}
void BM_LoadBmp(benchmark::State& state) {
  Load(state, "photo.bmp");
}

// The same pictures read by rows in bands of 16, as the band drawing reads them: one band of
// memory instead of the whole picture.
void ReadByRows(benchmark::State& state, const char* name) {
  const std::string path = TheInputs().File(name);
  constexpr int kBand = 16;
  std::vector<std::uint8_t> band(std::size_t{kWidth} * 3 * kBand);
  std::uint8_t* rows[kBand];
  // The pointers are set once and every band lands in the same 144,000 bytes, overwriting the one
  // before.
  for (int i = 0; i < kBand; ++i) rows[i] = band.data() + std::size_t{kWidth} * 3 * i;
  for (auto _ : state) {
    // A reader only moves forward through its rows, so each iteration opens a new one and the
    // opening is part of the time.
    const auto picture = jx::platform::Open(path);
    while (picture->RowsRead() < kHeight) {
      // Read has to advance RowsRead, or the loop would not end. 2000 rows make exactly 125 bands;
      // the minimum matters for heights that 16 does not divide.
      picture->Read(rows, std::min(kBand, kHeight - picture->RowsRead()));
      benchmark::DoNotOptimize(band.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kWidth} * kHeight);
}

void BM_RowsJpeg(benchmark::State& state) {
  ReadByRows(state, "photo.jpg");
}
void BM_RowsPng(benchmark::State& state) {
  ReadByRows(state, "photo.png");
}
void BM_RowsBmp(benchmark::State& state) {
  ReadByRows(state, "photo.bmp");
}

void BM_ProbeJpeg(benchmark::State& state) {
  const std::string path = TheInputs().File("photo.jpg");
  for (auto _ : state) benchmark::DoNotOptimize(jx::platform::ProbePicture(path));
}

void BM_WriteJpeg85(benchmark::State& state) {
  const std::string path = TheInputs().File("written.jpg");
  for (auto _ : state) jx::platform::WriteJpeg(*TheInputs().picture, path, 85);
  state.SetItemsProcessed(state.iterations() * std::int64_t{kWidth} * kHeight);
}

void BM_WritePng(benchmark::State& state) {
  const std::string path = TheInputs().File("written.png");
  for (auto _ : state) jx::platform::WritePng(*TheInputs().picture, path);
  state.SetItemsProcessed(state.iterations() * std::int64_t{kWidth} * kHeight);
}

// The band writer on 1 and 2 threads, fed 64 rows at a time.
void BM_WritePngBands(benchmark::State& state) {
  const Bitmap& picture = *TheInputs().picture;
  const std::string path = TheInputs().File("bands.png");
  std::vector<const std::uint8_t*> rows(kHeight);
  // The table points into the picture itself, so no pixels are copied and the encoder alone is
  // timed.
  for (int y = 0; y < kHeight; ++y) rows[std::size_t(y)] = picture.TopRow(y);
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    {
      // The inner block destroys the writer before fclose, so it never outlives the file it was
      // given.
      jx::platform::PngBandWriter writer(file, kWidth, kHeight, 24, {},
                                         static_cast<int>(state.range(0)));
      for (int y = 0; y < kHeight; y += 64) {
        // 31 bands of 64 rows cover 1984, and the last call passes the remaining 16.
        writer.Write(rows.data() + y, std::min(64, kHeight - y));
      }
      writer.Finish();
    }
    std::fclose(file);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kWidth} * kHeight);
}

// The encoders that take the picture whole, at quality 85 (0) and lossless (1): JPEG XL, AVIF
// and HEIC, fed 64 rows at a time.
template <auto Make>
void WriteHeld(benchmark::State& state, const char* name) {
  const Bitmap& picture = *TheInputs().picture;
  const std::string path = TheInputs().File(name);
  std::vector<const std::uint8_t*> rows(kHeight);
  for (int y = 0; y < kHeight; ++y) rows[std::size_t(y)] = picture.TopRow(y);
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    {
      // Make is a template argument, so one body serves the three encoders as long as their
      // factories take the same parameters. Quality 85 is passed in the lossless run too. As with
      // the PNG writer, the encoder is gone before the file is closed.
      auto encoder = Make(file, kWidth, kHeight, false, 85, state.range(0) == 1, nullptr);
      for (int y = 0; y < kHeight; y += 64)
        encoder->Write(rows.data() + y, std::min(64, kHeight - y));
      encoder->Finish();
    }
    std::fclose(file);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kWidth} * kHeight);
}
void BM_WriteJxl(benchmark::State& state) {
  WriteHeld<jx::platform::MakeJxlRowEncoder>(state, "written.jxl");
}
void BM_WriteAvif(benchmark::State& state) {
  WriteHeld<jx::platform::MakeAvifRowEncoder>(state, "written.avif");
}
void BM_WriteHeic(benchmark::State& state) {
  WriteHeld<jx::platform::MakeHeicRowEncoder>(state, "written.heic");
}

// What PNG writing was before the band writer: libpng's single stream at level 3.
void BM_WritePngLibpngSingleStream(benchmark::State& state) {
  const Bitmap& picture = *TheInputs().picture;
  const std::string path = TheInputs().File("single.png");
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a nonzero value, which skips the writing
    // and goes on to the clean-up. The jump target has to be set before the calls that can fail.
    if (setjmp(png_jmpbuf(png)) == 0) {
      png_init_io(png, file);
      png_set_compression_level(png, 3);
      png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_write_info(png, info);
      // The bitmap's pixels are blue-green-red and PNG stores red-green-blue; libpng swaps them as
      // each row is written, so this has to come before the first row.
      png_set_bgr(png);
      for (int y = 0; y < kHeight; ++y) png_write_row(png, picture.TopRow(y));
      png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kWidth} * kHeight);
}

void BM_Resample(benchmark::State& state) {
  const auto percent = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Multiplying before dividing keeps the integer sum exact: 3000 * 25 / 100 is 750, whereas 25
    // / 100 alone would be 0. The three arguments give 750 x 500, 1500 x 1000 and 4500 x 3000.
    benchmark::DoNotOptimize(jx::platform::ResamplePicture(
        *TheInputs().picture, kWidth * percent / 100, kHeight * percent / 100));
  }
  // Items are the source's pixels, 6,000,000 an iteration, even at 150 percent, where 13,500,000
  // are made.
  state.SetItemsProcessed(state.iterations() * std::int64_t{kWidth} * kHeight);
}

BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeJpeg)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteJpeg85)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePng)->Unit(benchmark::kMillisecond)->UseRealTime();
// The arguments are thread counts. Real time is needed to compare them, since the processor time
// measured by default is that of the calling thread and would leave out work done on others.
BENCHMARK(BM_WritePngBands)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WritePngLibpngSingleStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteJxl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteAvif)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteHeic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Resample)->Arg(25)->Arg(50)->Arg(150)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
