/*
 * Checks the life of a DIB section: its empty state, creation, clearing, saving and copying
 * between device contexts. The size tests pin the row padding and the failures for zero and
 * oversized pictures. The save tests compare the written BMP with offsets worked out by hand, and
 * the copy test moves pixels through hdc handles, so both DIBs must stay created while it runs.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DibFixtures.h"
#include "TempDir.h"
#include "imaging/cDIBSection.h"
#include "platform/core/RuntimeError.h"

namespace jx {
namespace {

using test::Rgb;

TEST(cDIBSection, NewObjectIsEmpty) {
  cDIBSection dib;
  EXPECT_EQ(dib.Width(), 0);
  EXPECT_EQ(dib.Height(), 0);
  EXPECT_EQ(dib.BytesPerScanLine(), 0);
  EXPECT_EQ(dib.hdc(), nullptr);
  EXPECT_EQ(dib.DIBSectionBitsPtr(), nullptr);
}

TEST(cDIBSection, RowLengthIsThreeBytesAPixelPaddedToFour) {
  // Width 5 needs 15 bytes and pads to 16; width 100 needs 300, already a multiple of four, and
  // gets no padding.
  const std::pair<int, int> cases[] = {{1, 4},  {2, 8},     {3, 12},   {4, 12},
                                       {5, 16}, {100, 300}, {101, 304}};
  for (const auto& [width, bytes] : cases) {
    cDIBSection dib;
    ASSERT_TRUE(dib.Create(width, 1));
    EXPECT_EQ(dib.BytesPerScanLine(), bytes) << width;
    EXPECT_EQ(dib.Header().biSizeImage, static_cast<std::uint32_t>(bytes));
  }
}

TEST(cDIBSection, ClearUpKeepsTheLastSize) {
  cDIBSection dib;
  // Clearing an object that was never created, or clearing twice in a row as below, must do no
  // harm.
  dib.ClearUp();
  ASSERT_TRUE(dib.Create(7, 3));
  EXPECT_NE(dib.hdc(), nullptr);
  dib.ClearUp();
  dib.ClearUp();
  EXPECT_EQ(dib.hdc(), nullptr);
  EXPECT_EQ(dib.DIBSectionBitsPtr(), nullptr);
  // The handle and the bits are gone but the size stays, so a non-zero Width() does not prove that
  // there is a buffer.
  EXPECT_EQ(dib.Width(), 7);
  EXPECT_EQ(dib.Height(), 3);
}

TEST(cDIBSection, ZeroSizeCannotBeCreatedButReportsTheRequestedSize) {
  cDIBSection dib;
  EXPECT_FALSE(dib.Create(0, 10));
  EXPECT_EQ(dib.hdc(), nullptr);
  EXPECT_EQ(dib.Height(), 10);
}

TEST(cDIBSection, SizeOverflowRaisesError6) {
  // Both exceed the signed 32-bit limit of 2147483647: one row of 800000000 pixels needs
  // 2400000000 bytes, and 30000 rows of 90000 bytes need 2700000000.
  const std::pair<int, int> cases[] = {{800000000, 1}, {30000, 30000}};
  for (const auto& [w, h] : cases) {
    cDIBSection dib;
    try {
      dib.Create(w, h);
      FAIL() << w << " x " << h;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), err::kOverflow);
    }
    // A failed Create must leave no buffer behind.
    EXPECT_EQ(dib.DIBSectionBitsPtr(), nullptr);
  }
}

TEST(cDIBSection, SavePictureWritesTheBufferBottomRowFirst) {
  test::TempDir dir;
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(2, 2));
  test::SetPixel(dib, 0, 1, Rgb{10, 20, 30});  // bottom-left
  test::SetPixel(dib, 1, 0, Rgb{40, 50, 60});  // top-right
  ASSERT_TRUE(dib.SavePicture(dir.file("a.bmp")));
  const auto f = test::ReadFile(dir.file("a.bmp"));
  // 54 header bytes plus two rows of 6 bytes, each padded to 8.
  ASSERT_EQ(f.size(), 70u);
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(test::U32(f, 2), 70u);
  EXPECT_EQ(test::U32(f, 6), 0u);
  EXPECT_EQ(test::U32(f, 10), 54u);
  EXPECT_EQ(test::U32(f, 14), 40u);
  EXPECT_EQ(test::U32(f, 18), 2u);
  // The height is stored as a positive number, which in a BMP means that the bottom row comes
  // first.
  EXPECT_EQ(test::U32(f, 22), 2u);
  EXPECT_EQ(f[26] | (f[27] << 8), 1);
  EXPECT_EQ(f[28] | (f[29] << 8), 24);
  EXPECT_EQ(test::U32(f, 34), 16u);
  EXPECT_EQ((std::vector<std::uint8_t>(f.begin() + 54, f.begin() + 57)),
            (std::vector<std::uint8_t>{30, 20, 10}));
  // The top row comes second, after the padding of the bottom row.
  EXPECT_EQ((std::vector<std::uint8_t>(f.begin() + 62 + 3, f.begin() + 62 + 6)),
            (std::vector<std::uint8_t>{60, 50, 40}));
}

TEST(cDIBSection, SavePictureReplacesAnExistingFile) {
  test::TempDir dir;
  { std::ofstream(dir.file("a.bmp")) << std::string(5000, 'x'); }
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(100, 1));
  ASSERT_TRUE(dib.SavePicture(dir.file("a.bmp")));
  // 54 + 300 bytes: the 5000 bytes of the old file must be cut off, not just overwritten at the
  // front.
  EXPECT_EQ(std::filesystem::file_size(dir.file("a.bmp")), 354u);
}

TEST(cDIBSection, SavePictureIntoAMissingFolderRaises17AndCreatesNothing) {
  test::TempDir dir;
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(2, 2));
  const std::string target = dir.file("missing/a.bmp");
  try {
    dib.SavePicture(target);
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), 17);
    // The description must be the system's text for a missing path, not a general one for error
    // 17.
    EXPECT_EQ(e.Description(), cDIBSection::ApiError(ENOENT));
    EXPECT_FALSE(e.Description().empty());
    EXPECT_TRUE(e.Source().ends_with(".cDIBSection256"));
  }
  // The save must not create the folder on its way to failing.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST(cDIBSection, CopiesTakeNegativeSizesAsTheWholePictureAndZeroAsNothing) {
  cDIBSection a, b;
  ASSERT_TRUE(a.Create(3, 2));
  ASSERT_TRUE(b.Create(3, 2));
  test::SetPixel(a, 0, 0, Rgb{1, 2, 3});
  test::SetPixel(a, 2, 1, Rgb{4, 5, 6});
  // A width of 0 copies nothing even though the height asks for the whole picture, so b keeps the
  // black it was created with.
  b.LoadPictureBlt(a.hdc(), 0, 0, 0, -1);
  EXPECT_EQ(test::GetPixel(b, 0, 0), (Rgb{0, 0, 0}));
  b.LoadPictureBlt(a.hdc(), 0, 0, -1, -1);
  EXPECT_EQ(test::GetPixel(b, 0, 0), (Rgb{1, 2, 3}));
  EXPECT_EQ(test::GetPixel(b, 2, 1), (Rgb{4, 5, 6}));
  cDIBSection c;
  ASSERT_TRUE(c.Create(3, 2));
  // Here the source is a and the target is the handle passed in, the reverse of LoadPictureBlt.
  a.PaintPicture(c.hdc(), 0, 0, -1, -1, 0, 0);
  EXPECT_EQ(test::GetPixel(c, 2, 1), (Rgb{4, 5, 6}));
}

}  // namespace
}  // namespace jx
