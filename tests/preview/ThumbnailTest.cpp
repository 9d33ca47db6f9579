// Thumbnails: reduced decoding of the files, and their loading on a worker thread.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>

#include "PictureFixtures.h"
#include "TempDir.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/Thumbnail.h"
#include "preview/ThumbnailLoader.h"

namespace jx::preview {
namespace {

// Left half red, right half blue.
std::unique_ptr<platform::Bitmap> Halves(std::int32_t w, std::int32_t h) {
  auto bitmap = platform::Bitmap::CreateDib(w, h, 24);
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* row = bitmap->TopRow(y);
    for (std::int32_t x = 0; x < w; ++x, row += 3) {
      const bool left = x < w / 2;
      row[0] = left ? 0 : 255, row[1] = 0, row[2] = left ? 255 : 0;
    }
  }
  return bitmap;
}

void ExpectHalves(const platform::Bitmap& t) {
  const std::uint8_t* row = t.TopRow(t.Height() / 2);
  const std::size_t left = 3 * static_cast<std::size_t>(t.Width() / 8);
  const std::size_t right = 3 * static_cast<std::size_t>(t.Width() - 1 - t.Width() / 8);
  EXPECT_NEAR(row[left + 2], 255, 12);
  EXPECT_NEAR(row[left], 0, 12);
  EXPECT_NEAR(row[right], 255, 12);
  EXPECT_NEAR(row[right + 2], 0, 12);
}

TEST(Thumbnail, AJpegCutShortKeepsItsTopRows) {
  test::TempDir dir;
  // Top half red, bottom half blue.
  auto picture = platform::Bitmap::CreateDib(400, 400, 24);
  for (std::int32_t y = 0; y < 400; ++y) {
    std::uint8_t* row = picture->TopRow(y);
    for (std::int32_t x = 0; x < 400; ++x, row += 3) {
      row[0] = y < 200 ? 0 : 255, row[1] = 0, row[2] = y < 200 ? 255 : 0;
    }
  }
  const std::string whole = dir.file("whole.jpg");
  platform::WriteJpeg(*picture, whole, 90);
  std::ifstream in(whole, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string cut = dir.file("cut.jpg");
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 5);

  // As a join reads it: the rows before the cut, and no more.
  const auto t = platform::LoadThumbnail(cut, 100, true);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Width(), 100);
  EXPECT_GT(t->Height(), 10);
  EXPECT_LT(t->Height(), 100);
  EXPECT_NEAR(t->TopRow(t->Height() / 2)[2], 255, 12);  // red, from the top half
  EXPECT_NEAR(platform::LoadThumbnail(whole, 100, true)->Height(), 100, 0);
  // Asked for all or nothing, it raises as before.
  EXPECT_THROW(platform::LoadThumbnail(cut, 100), RuntimeError);
}

TEST(Thumbnail, ReducedInProportionFromEachFormat) {
  test::TempDir dir;
  platform::WriteJpeg(*Halves(800, 600), dir.file("a.jpg"), 90);
  platform::WritePng(*Halves(300, 50), dir.file("b.png"));
  platform::WritePng(*Halves(30, 20), dir.file("small.png"));
  struct Case {
    const char* name;
    std::int32_t width, height;
  };
  for (const Case& c :
       {Case{"a.jpg", 100, 75}, Case{"b.png", 100, 17}, Case{"small.png", 30, 20}}) {
    SCOPED_TRACE(c.name);
    const auto t = platform::LoadThumbnail(dir.file(c.name), 100);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Width(), c.width);
    EXPECT_EQ(t->Height(), c.height);
    ExpectHalves(*t);
  }
  // A JPEG smaller than 8 times the thumbnail is decoded at a lesser reduction.
  const auto large = platform::LoadThumbnail(dir.file("a.jpg"), 300);
  EXPECT_EQ(large->Width(), 300);
  EXPECT_EQ(large->Height(), 225);
  ExpectHalves(*large);
  EXPECT_THROW(platform::LoadThumbnail(dir.file("missing.png"), 100), RuntimeError);
}

// Makes nothing until released, and counts what it was asked for.
class SlowSource final : public ThumbnailSource {
 public:
  std::unique_ptr<platform::Bitmap> Make(const std::string& path, std::int32_t maxSide) override {
    std::unique_lock lock(mutex_);
    ++made_;
    open_.wait(lock, [this] { return released_; });
    if (path == "broken") Raise(err::kInvalidPicture);
    return Halves(maxSide, maxSide / 2);
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    open_.notify_all();
  }
  int Made() {
    std::lock_guard lock(mutex_);
    return made_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  bool released_ = false;
  int made_ = 0;
};

TEST(ThumbnailLoader, MakesThumbnailsAwayFromTheCaller) {
  SlowSource source;
  std::atomic<int> arrived{0};
  ThumbnailLoader loader(source, 64, [&] { ++arrived; });
  loader.Want({"a", "broken", "c"});
  // The caller goes on while the first is still being made.
  EXPECT_EQ(loader.Find("a"), nullptr);
  source.Release();
  loader.WaitIdle();
  EXPECT_EQ(arrived.load(), 3);
  ASSERT_NE(loader.Find("a"), nullptr);
  EXPECT_EQ(loader.Find("a")->Width(), 64);
  EXPECT_EQ(loader.Find("broken"), nullptr);
  EXPECT_EQ(source.Made(), 3);

  // Paths no longer wanted go; a new one is made; nothing is made twice (these names are no
  // files, so they count as one version).
  loader.Want({"c", "d"});
  loader.WaitIdle();
  EXPECT_EQ(loader.Find("a"), nullptr);
  EXPECT_NE(loader.Find("c"), nullptr);
  EXPECT_NE(loader.Find("d"), nullptr);
  EXPECT_EQ(source.Made(), 4);
}

// A thumbnail shows the colours its profile means, as the screen (sRGB) shows them; the run that
// keeps numbers as stored shows the numbers, and changing between the two makes it again.
TEST(ThumbnailLoader, ShowsColoursAsTheirProfileMeansThem) {
  test::TempDir dir;
  test::PngSpec spec;
  spec.width = spec.height = 8;
  // sRGB's (0, 200, 0) as Adobe RGB numbers.
  spec.sample = [](int, int, int c) { return c == 0 ? 112u : c == 1 ? 199u : 47u; };
  spec.iccProfile = test::AdobeRgbProfile();
  test::WriteFile(dir.file("adobe.png"), test::EncodePng(spec));
  FileThumbnails files;
  ThumbnailLoader loader(files, 64, nullptr);
  auto green = [&] {
    loader.WaitIdle();
    const auto t = loader.Find(dir.file("adobe.png"));
    return t ? std::array<int, 3>{t->TopRow(4)[2], t->TopRow(4)[1], t->TopRow(4)[0]}
             : std::array<int, 3>{-1, -1, -1};
  };
  loader.Want({dir.file("adobe.png")}, false);
  EXPECT_EQ(green(), (std::array<int, 3>{112, 199, 47}));
  loader.Want({dir.file("adobe.png")}, true);
  const auto shown = green();
  EXPECT_NEAR(shown[0], 0, 2);
  EXPECT_NEAR(shown[1], 200, 2);
  EXPECT_NEAR(shown[2], 0, 2);
}

}  // namespace
}  // namespace jx::preview
