// TIFF strips deflated on several threads: libtiff reads back every row given, at every depth
// and with more strips than the threads hold, the file does not depend on the number of
// threads, and a write that fails part-way or a writer dropped unfinished leaves no file.
#include "platform/formats/tiff/TiffBandWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>

#include "FileSizeLimit.h"
#include "PictureFixtures.h"
#include "TempDir.h"
#include "platform/core/RuntimeError.h"
#include "platform/files/StagedFile.h"

namespace jx::test {
namespace {

using platform::RgbQuad;
using platform::StagedFile;
using Rows = std::vector<std::vector<std::uint8_t>>;

std::size_t RowBytes(int width, int bits) {
  return (std::size_t(width) * bits + 7) / 8;
}

// Rows as the writer takes them (blue-green-red(-alpha), or packed indices with whatever falls
// past the last pixel): runs across and down with patches of noise, so that strips compress to
// sizes of their own and a row or a sample out of place shows.
Rows Pattern(int width, int height, int bits, unsigned seed) {
  std::minstd_rand random(seed);
  Rows rows(std::size_t(height), std::vector<std::uint8_t>(RowBytes(width, bits)));
  for (int y = 0; y < height; ++y) {
    auto& row = rows[std::size_t(y)];
    for (std::size_t i = 0; i < row.size(); ++i) {
      const bool noise = (i / 97 + std::size_t(y) / 61) % 3 == 0;
      row[i] = std::uint8_t(noise ? random() : i * 5 / 11 + std::size_t(y) * 3 + i % 4 * 60);
    }
  }
  return rows;
}

std::vector<RgbQuad> TableOf(int bits) {
  std::vector<RgbQuad> table;
  for (int i = 0; bits < 24 && i < (1 << bits); ++i) {
    table.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 3), 0});
  }
  return table;
}

// Writes `rows` as `path` on `threads`, in bands of uneven sizes.
void WriteTiff(const std::string& path, int width, int bits, const Rows& rows, int threads) {
  StagedFile file(path);
  const auto height = std::int32_t(rows.size());
  const auto writer =
      platform::MakeTiffBandWriter(file, width, height, bits, TableOf(bits), threads);
  const int bands[] = {1, 9, 70, 2, 300};
  std::vector<const std::uint8_t*> band;
  for (std::int32_t y = 0, i = 0; y < height; ++i) {
    const std::int32_t count = std::min(bands[i % 5], height - y);
    band.clear();
    for (std::int32_t k = 0; k < count; ++k) band.push_back(rows[std::size_t(y + k)].data());
    writer->Write(band.data(), count);
    y += count;
  }
  writer->Finish();
  file.Commit();
}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// What libtiff reads from the file.
struct ReadBack {
  std::uint32_t width = 0, height = 0, strips = 0;
  std::uint16_t compression = 0, predictor = 0, photometric = 0;
  Rows rows;  // as the file holds them: red first
};

ReadBack Read(const std::string& path) {
  ReadBack r;
  const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "r"));
  if (!tiff) return r;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &r.width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &r.height);
  TIFFGetField(tiff.get(), TIFFTAG_COMPRESSION, &r.compression);
  TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &r.photometric);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PREDICTOR, &r.predictor);
  r.strips = TIFFNumberOfStrips(tiff.get());
  std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize64(tiff.get())));
  for (std::uint32_t y = 0; y < r.height; ++y) {
    if (TIFFReadScanline(tiff.get(), row.data(), y, 0) != 1) break;
    r.rows.push_back(row);
  }
  return r;
}

// The rows as the file should hold them: red-green-blue(-alpha), or the indices as given.
Rows Stored(const Rows& given, int bits) {
  if (bits < 24) return given;
  Rows stored = given;
  const std::size_t channels = std::size_t(bits / 8);
  for (auto& row : stored) {
    for (std::size_t x = 0; x < row.size(); x += channels) std::swap(row[x], row[x + 2]);
  }
  return stored;
}

TEST(TiffBandWriter, LibtiffReadsBackEveryRowGivenOnAnyNumberOfThreads) {
  struct Case {
    int bits, width, height;
    std::uint32_t strips;  // 256 KiB of rows each, but the last
  } cases[] = {
      {24, 1001, 1200, 14},  // 87 rows a strip
      {32, 777, 1000, 12},   // 84
      {8, 2001, 1000, 8},    // 131
      {4, 1233, 4000, 10},   // 425
      {1, 3001, 6000, 9},    // 697
      {24, 5, 3, 1},        {32, 1, 1, 1}, {1, 3, 2, 1},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.bits) + " bits, " + std::to_string(c.width) + " x " +
                             std::to_string(c.height);
    const Rows rows = Pattern(c.width, c.height, c.bits, unsigned(c.width));
    const Rows stored = Stored(rows, c.bits);
    std::vector<std::vector<std::uint8_t>> files;
    for (int threads : {1, 3}) {
      SCOPED_TRACE(what + " on " + std::to_string(threads));
      const std::string path = dir.file("t" + std::to_string(threads) + ".tif");
      WriteTiff(path, c.width, c.bits, rows, threads);
      const ReadBack r = Read(path);
      EXPECT_EQ(r.width, std::uint32_t(c.width));
      EXPECT_EQ(r.height, std::uint32_t(c.height));
      EXPECT_EQ(r.strips, c.strips);
      EXPECT_EQ(r.compression, COMPRESSION_ADOBE_DEFLATE);
      EXPECT_EQ(r.photometric, c.bits < 24 ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB);
      EXPECT_EQ(r.predictor, c.bits < 24 ? PREDICTOR_NONE : PREDICTOR_HORIZONTAL);
      ASSERT_EQ(r.rows.size(), stored.size());
      for (std::size_t y = 0; y < stored.size(); ++y)
        ASSERT_EQ(r.rows[y], stored[y]) << "row " << y;
      files.push_back(ReadFile(path));
    }
    EXPECT_EQ(files[0], files[1]) << what << ": the file depends on the threads";
  }
}

// A disk that fills while strips are still queued: the caller hears that the file cannot be
// written, before the rows run out, and no file is left.
TEST(TiffBandWriter, AWriteThatFailsPartWayRaisesStatus7AndLeavesNoFile) {
  const int width = 1001, height = 2000;
  const Rows rows = Pattern(width, height, 24, 3);
  for (int threads : {1, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    TempDir dir;
    std::int32_t given = 0;
    std::string raised;
    {
      StagedFile file(dir.file("f.tif"));
      const FileSizeLimit full(256 * 1024);
      try {
        const auto writer = platform::MakeTiffBandWriter(file, width, height, 24, {}, threads);
        for (; given < height; given += 10) {
          std::vector<const std::uint8_t*> band;
          for (int k = 0; k < 10; ++k) band.push_back(rows[std::size_t(given + k)].data());
          writer->Write(band.data(), 10);
        }
        writer->Finish();
      } catch (const RuntimeError& e) {
        raised = e.Description();
      }
      EXPECT_EQ(file.WriteError(), EFBIG);
    }
    EXPECT_EQ(raised, "Cannot save the image. GDI+ Error:7");
    EXPECT_LT(given, height / 2);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

// A writer dropped with strips queued, as when another part of the run fails, writes nothing
// more: neither those strips nor the file's directory.
TEST(TiffBandWriter, AWriterDroppedUnfinishedWritesNothingMore) {
  const int width = 1001, height = 2000;
  const Rows rows = Pattern(width, height, 24, 5);
  TempDir dir;
  StagedFile file(dir.file("f.tif"));
  auto writer = platform::MakeTiffBandWriter(file, width, height, 24, {}, 4);
  std::vector<const std::uint8_t*> band;
  for (int y = 0; y < height / 2; ++y) band.push_back(rows[std::size_t(y)].data());
  writer->Write(band.data(), std::int32_t(band.size()));
  struct stat before {};
  ASSERT_EQ(::fstat(file.Descriptor(), &before), 0);
  writer.reset();
  struct stat after {};
  ASSERT_EQ(::fstat(file.Descriptor(), &after), 0);
  EXPECT_GT(before.st_size, 0);
  EXPECT_EQ(after.st_size, before.st_size);
}

}  // namespace
}  // namespace jx::test
