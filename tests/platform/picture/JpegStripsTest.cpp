// The JPEG writer's strips (several threads) checked against libjpeg's own encoder and decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "FileSizeLimit.h"
#include "PictureFixtures.h"
#include "Python.h"
#include "TempDir.h"
#include "platform/core/RuntimeError.h"
#include "platform/formats/jpeg/JpegBandWriter.h"

namespace jx::test {
namespace {

using platform::JpegBandWriter;
using platform::JpegSampling;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A photograph's smooth light with edges and noise, blue-green-red, top row first.
std::vector<std::uint8_t> Photo(int w, int h, unsigned seed) {
  std::vector<std::uint8_t> p(std::size_t(w) * h * 3);
  std::minstd_rand random(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* q = p.data() + (std::size_t(y) * w + x) * 3;
      const int light = (x * 7 + y * 3) % 256, noise = int(random() % 23);
      q[0] = std::uint8_t((light + noise) % 256);
      q[1] = std::uint8_t(((x / 13 + y / 11) % 2 ? 200 : 60) + noise);
      q[2] = std::uint8_t(255 - light / 2 + noise / 2);
    }
  }
  return p;
}

// Writes the picture through JpegBandWriter in bands of `band` rows.
void WriteBands(const std::vector<std::uint8_t>& pixels, int w, int h, const std::string& path,
                int threads, JpegSampling sampling, int band = 37,
                const std::vector<std::uint8_t>* profile = nullptr) {
  File file(std::fopen(path.c_str(), "wb"));
  ASSERT_TRUE(file);
  JpegBandWriter writer(file.get(), w, h, 85, profile, threads, sampling);
  std::vector<const std::uint8_t*> rows;
  for (int y = 0; y < h; y += band) {
    rows.clear();
    for (int r = y; r < std::min(h, y + band); ++r)
      rows.push_back(pixels.data() + std::size_t(r) * w * 3);
    writer.Write(rows.data(), std::int32_t(rows.size()));
  }
  writer.Finish();
}

// libjpeg's own one-pass encoding of the same picture with a restart interval of `interval`
// MCUs, the writer's settings set as it sets them.
std::vector<std::uint8_t> LibjpegWithRestarts(const std::vector<std::uint8_t>& pixels, int w, int h,
                                              JpegSampling sampling, unsigned interval) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  if (sampling == JpegSampling::kGrey) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  jpeg_set_quality(&cinfo, 85, TRUE);
  if (sampling == JpegSampling::k422 || sampling == JpegSampling::k444) {
    cinfo.comp_info[0].h_samp_factor = sampling == JpegSampling::k444 ? 1 : 2;
    cinfo.comp_info[0].v_samp_factor = 1;
  }
  cinfo.restart_interval = interval;
  jpeg_start_compress(&cinfo, TRUE);
  for (int y = 0; y < h; ++y) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + std::size_t(y) * w * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<std::uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

// The file's pixels as libjpeg decodes them, red-green-blue; empty when it cannot.
struct Decoded {
  int width = 0, height = 0, components = 0;
  std::vector<std::uint8_t> pixels;
  bool operator==(const Decoded&) const = default;
};
Decoded Decode(const std::string& path) {
  Decoded d;
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return d;
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file.get());
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  d.width = int(cinfo.output_width), d.height = int(cinfo.output_height);
  d.components = cinfo.output_components;
  d.pixels.resize(std::size_t(d.width) * d.height * d.components);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = d.pixels.data() + std::size_t(cinfo.output_scanline) * d.width * d.components;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  if (err.num_warnings != 0) d.pixels.clear();  // damage, such as a restart out of turn
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return d;
}

struct SamplingCase {
  const char* name;
  JpegSampling sampling;
  int mcuWidth, mcuHeight;
};
const SamplingCase kSamplings[] = {
    {"4:2:0", JpegSampling::k420, 16, 16},
    {"4:2:2", JpegSampling::k422, 16, 8},
    {"4:4:4", JpegSampling::k444, 8, 8},
    {"grey", JpegSampling::kGrey, 8, 8},
};

TEST(JpegStrips, StripsAreWholeMcuRowsThatARestartIntervalCounts) {
  for (const SamplingCase& c : kSamplings) {
    for (int width : {1, 17, 3000, 20000, 65500}) {
      const int rows = platform::JpegStripRows(width, c.sampling);
      const long mcus = long((width + c.mcuWidth - 1) / c.mcuWidth) * (rows / c.mcuHeight);
      EXPECT_EQ(rows % c.mcuHeight, 0) << c.name << " " << width;
      EXPECT_GE(rows, c.mcuHeight) << c.name << " " << width;
      EXPECT_LE(mcus, 65535) << c.name << " " << width;
      EXPECT_LE(long(rows) * width, 1024 * 1024) << c.name << " " << width;
    }
  }
}

// The strip file is libjpeg's own file with a restart at every strip, byte for byte; so it
// decodes to the pixels of the one-thread file, for every sampling, at sizes that are no
// multiple of the MCU and at a photograph's size.
TEST(JpegStrips, DecodeToTheOneThreadPixelsAndAreLibjpegsOwnRestartFile) {
  TempDir dir;
  struct Size {
    int w, h;
  };
  for (const SamplingCase& c : kSamplings) {
    for (const Size s : {Size{1001, 1999}, Size{3000, 2000}, Size{5001, 1003}}) {
      const std::string what =
          std::string(c.name) + " " + std::to_string(s.w) + "x" + std::to_string(s.h);
      const auto pixels = Photo(s.w, s.h, unsigned(s.w + s.h));
      const std::string one = dir.file("one.jpg"), many = dir.file("many.jpg");
      WriteBands(pixels, s.w, s.h, one, 1, c.sampling);
      WriteBands(pixels, s.w, s.h, many, 4, c.sampling);
      const int stripRows = platform::JpegStripRows(s.w, c.sampling);
      ASSERT_GT((s.h + stripRows - 1) / stripRows, 2) << what;  // several strips
      const unsigned interval =
          unsigned((s.w + c.mcuWidth - 1) / c.mcuWidth) * unsigned(stripRows / c.mcuHeight);
      const auto bytes = ReadFile(many);
      EXPECT_EQ(bytes, LibjpegWithRestarts(pixels, s.w, s.h, c.sampling, interval)) << what;
      const Decoded a = Decode(one), b = Decode(many);
      ASSERT_FALSE(a.pixels.empty()) << what;
      EXPECT_TRUE(a == b) << what;
      // Only the markers are added.
      EXPECT_LT(double(bytes.size()), 1.01 * double(ReadFile(one).size())) << what;
    }
  }
}

TEST(JpegStrips, TheFileIsTheSameOnAnyNumberOfThreadsAndBands) {
  TempDir dir;
  const int w = 777, h = 2345;
  const auto pixels = Photo(w, h, 5);
  WriteBands(pixels, w, h, dir.file("2.jpg"), 2, JpegSampling::k420, 1);
  WriteBands(pixels, w, h, dir.file("7.jpg"), 7, JpegSampling::k420, 500);
  WriteBands(pixels, w, h, dir.file("15.jpg"), 15, JpegSampling::k420, h);
  EXPECT_EQ(ReadFile(dir.file("2.jpg")), ReadFile(dir.file("7.jpg")));
  EXPECT_EQ(ReadFile(dir.file("2.jpg")), ReadFile(dir.file("15.jpg")));
}

// Strips are encoded where the caller's rows are, so every one must be done when Write returns:
// the rows here come from one buffer, overwritten band after band as the drawing reuses its
// bands, and the file is still the one written from rows that stay.
TEST(JpegStrips, WriteIsDoneWithTheRowsWhenItReturns) {
  TempDir dir;
  const int w = 1203, h = 3001, band = 700;
  const auto pixels = Photo(w, h, 9);
  WriteBands(pixels, w, h, dir.file("kept.jpg"), 6, JpegSampling::k420, band);
  {
    File file(std::fopen(dir.file("reused.jpg").c_str(), "wb"));
    ASSERT_TRUE(file);
    JpegBandWriter writer(file.get(), w, h, 85, nullptr, 6);
    std::vector<std::uint8_t> reused(std::size_t(band) * w * 3);
    std::vector<const std::uint8_t*> rows;
    for (int y = 0; y < h; y += band) {
      const int n = std::min(band, h - y);
      std::memcpy(reused.data(), pixels.data() + std::size_t(y) * w * 3, std::size_t(n) * w * 3);
      rows.clear();
      for (int r = 0; r < n; ++r) rows.push_back(reused.data() + std::size_t(r) * w * 3);
      writer.Write(rows.data(), n);
      std::fill(reused.begin(), reused.end(), std::uint8_t{0x5A});
    }
    writer.Finish();
  }
  EXPECT_EQ(ReadFile(dir.file("reused.jpg")), ReadFile(dir.file("kept.jpg")));
}

// A picture of one strip, and any picture on one thread, is written as before: no restarts.
TEST(JpegStrips, OneStripOrOneThreadIsOneSegment) {
  TempDir dir;
  for (const auto& [w, h, threads] : {std::tuple{300, 200, 8}, std::tuple{1000, 3000, 1}}) {
    const auto pixels = Photo(w, h, 2);
    WriteBands(pixels, w, h, dir.file("a.jpg"), threads, JpegSampling::k420);
    EXPECT_EQ(ReadFile(dir.file("a.jpg")), LibjpegWithRestarts(pixels, w, h, JpegSampling::k420, 0))
        << w << "x" << h;
  }
}

TEST(JpegStrips, DjpegAndPilReadThePixelsLibjpegDecodes) {
  TempDir dir;
  const bool pil = HavePil();
  const bool djpeg = std::system("command -v djpeg >/dev/null 2>&1") == 0;
  if (!pil && !djpeg) GTEST_SKIP() << "neither djpeg (libjpeg-turbo-progs) nor python3-pil";
  for (const SamplingCase& c : kSamplings) {
    const int w = 2001, h = 1603;
    const std::string path = dir.file("s.jpg");
    WriteBands(Photo(w, h, 7), w, h, path, 3, c.sampling);
    const Decoded d = Decode(path);
    ASSERT_FALSE(d.pixels.empty()) << c.name;
    WriteFile(path + ".raw", d.pixels);
    if (djpeg) {
      // djpeg writes a PPM or PGM: a header of three lines, then the samples.
      const std::string out = dir.file("d.pnm");
      ASSERT_EQ(std::system(("djpeg -outfile " + out + " " + path).c_str()), 0) << c.name;
      const auto pnm = ReadFile(out);
      ASSERT_GT(pnm.size(), d.pixels.size()) << c.name;
      EXPECT_TRUE(std::equal(d.pixels.begin(), d.pixels.end(), pnm.end() - long(d.pixels.size())))
          << c.name;
    }
    if (pil) {
      const std::string got = RunPython(
          "import sys; from PIL import Image; p = sys.argv[1]; im = Image.open(p); im.load(); "
          "print(im.size, im.tobytes() == open(p + '.raw', 'rb').read())",
          path);
      EXPECT_EQ(got, "(2001, 1603) True\n") << c.name;
    }
  }
}

TEST(JpegStrips, EmbedTheProfileOnce) {
  TempDir dir;
  const int w = 640, h = 4000;
  std::vector<std::uint8_t> profile(70000);
  for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = std::uint8_t(i * 31 % 251);
  WriteBands(Photo(w, h, 3), w, h, dir.file("p.jpg"), 4, JpegSampling::k420, 64, &profile);
  File file(std::fopen(dir.file("p.jpg").c_str(), "rb"));
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file.get());
  jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  JOCTET* icc = nullptr;
  unsigned int length = 0;
  ASSERT_TRUE(jpeg_read_icc_profile(&cinfo, &icc, &length));
  EXPECT_EQ(std::vector<std::uint8_t>(icc, icc + length), profile);
  std::free(icc);
  jpeg_destroy_decompress(&cinfo);
  EXPECT_EQ(Decode(dir.file("p.jpg")).height, h);
}

void ExpectStatus(const std::function<void()>& write, int status) {
  try {
    write();
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Description(), "Cannot save the image. GDI+ Error:" + std::to_string(status));
  }
}

TEST(JpegStrips, FailuresRaiseTheEncodersStatus) {
  TempDir dir;
  const int w = 1500, h = 3000;
  const auto pixels = Photo(w, h, 4);
  {
    // A full disk: status 7, however far the strips had gone.
    const FileSizeLimit limit(100000);
    ExpectStatus([&] { WriteBands(pixels, w, h, dir.file("full.jpg"), 4, JpegSampling::k420); }, 7);
  }
  File file(std::fopen(dir.file("short.jpg").c_str(), "wb"));
  ExpectStatus(
      [&] {
        JpegBandWriter writer(file.get(), w, h, 85, nullptr, 4);
        const std::uint8_t* row = pixels.data();
        for (int y = 0; y < h - 1; ++y) writer.Write(&row, 1);
        writer.Finish();  // a row short
      },
      1);
  ExpectStatus(
      [&] {
        JpegBandWriter writer(file.get(), w, 600, 85, nullptr, 4);
        const std::uint8_t* row = pixels.data();
        for (int y = 0; y < 601; ++y) writer.Write(&row, 1);  // a row too many
      },
      1);
  // And in one call whose other rows make whole strips: those are done before the failure
  // leaves Write, while the rows are still there.
  ExpectStatus(
      [&] {
        JpegBandWriter writer(file.get(), w, 600, 85, nullptr, 4);
        auto band = std::make_unique<std::vector<std::uint8_t>>(pixels.begin(),
                                                                pixels.begin() + 601L * w * 3);
        std::vector<const std::uint8_t*> rows;
        for (int r = 0; r < 601; ++r) rows.push_back(band->data() + std::size_t(r) * w * 3);
        writer.Write(rows.data(), 601);
      },
      1);
  // Past the format's height the encoder refuses it as on one thread.
  ExpectStatus([&] { JpegBandWriter(file.get(), 16, 70000, 85, nullptr, 4); }, 2);
}

}  // namespace
}  // namespace jx::test
