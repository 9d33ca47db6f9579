// The band drawing against the whole-canvas join, and what streaming changes around it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "AllocatedBytes.h"
#include "JoinFakes.h"
#include "TempDir.h"
#include "WholeCanvasReference.h"
#include "colour/cPalette.h"
#include "join/Join.h"
#include "join/drawing/PartDrawing.h"
#include "join/drawing/ThreadBudget.h"
#include "join/host/JoinImages.h"
#include "join/plan/PathNames.h"
#include "platform/formats/gif/GifEncoder.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/Picture.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

// A photograph-like picture: smooth shading with noise, so every colour match is exercised.
std::unique_ptr<platform::Bitmap> Shaded(std::int32_t w, std::int32_t h, unsigned seed) {
  auto b = platform::Bitmap::CreateDib(w, h, 24);
  // The generator is seeded by the caller, so a picture is the same in every run and differs
  // between the inputs of one join.
  std::mt19937 noise(seed);
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* row = b->TopRow(y);
    for (std::int32_t x = 0; x < w; ++x) {
      const auto n = static_cast<int>(noise() % 24);
      row[3 * x] = static_cast<std::uint8_t>((x * 255 / w + n) % 256);
      row[3 * x + 1] = static_cast<std::uint8_t>((y * 255 / h + seed * 40) % 256);
      row[3 * x + 2] = static_cast<std::uint8_t>(((x + y) * 128 / (w + h) + n * 3) % 256);
    }
  }
  return b;
}

enum class Kind { kBmp24, kBmp8, kBmp4, kBmp1, kJpeg, kPng, kGif };

// Draws a Shaded picture, stores it in the wanted format and returns its path. The file is written
// according to kind, not to the extension in name, so callers must keep the two in step.
std::string MakeInput(const test::TempDir& dir, const std::string& name, Kind kind, std::int32_t w,
                      std::int32_t h, unsigned seed) {
  const std::string path = dir.file(name);
  auto picture = Shaded(w, h, seed);
  switch (kind) {
    case Kind::kJpeg:
      platform::WriteJpeg(*picture, path, 90);
      break;
    case Kind::kPng:
      platform::WritePng(*picture, path);
      break;
    // GIF holds at most 256 colours, so the picture is matched to an 8-bit palette before it is
    // encoded.
    case Kind::kGif: {
      cDIBSection dib;
      dib.CreateFromPicture(*picture);
      test::BitmapSaver saver;
      std::unique_ptr<cPalette> none;
      platform::WriteGif(*saver.MatchColours(dib, none, Depth8Bit, false), path);
      break;
    }
    // The four BMP kinds differ only in depth. Saving through BitmapSaver gives the reduced ones a
    // colour table and packed pixels, so the join has to read those layouts too.
    default: {
      cDIBSection dib;
      dib.CreateFromPicture(*picture);
      test::BitmapSaver saver;
      std::unique_ptr<cPalette> none;
      const OutputColourDepth depth = kind == Kind::kBmp8   ? Depth8Bit
                                      : kind == Kind::kBmp4 ? Depth4Bit
                                      : kind == Kind::kBmp1 ? Depth1Bit
                                                            : Depth24Bit;
      saver.Save(path, dib, none, depth, ReductionNone);
    }
  }
  return path;
}

struct Input {
  Kind kind;
  std::int32_t w, h;
};

// One join to run: the output name, whose extension selects the format, the layout, the scale and
// the pictures in order.
struct Case {
  const char* output;
  bool vertical;
  int percent;  // 100: full size
  std::vector<Input> inputs;
};

// Parts larger than one band (about 4 MiB of rows), both layouts, reduced sizes, every kind of
// output at every depth, and runs cut into parts.
const Case kCases[] = {
    {"joined.bmp",
     true,
     100,
     {{Kind::kJpeg, 1500, 700}, {Kind::kPng, 900, 900}, {Kind::kBmp24, 1203, 333}}},
    {"joined.bmp", false, 100, {{Kind::kBmp24, 1700, 1100}, {Kind::kGif, 333, 1500}}},
    {"joined.bmp", true, 37, {{Kind::kJpeg, 2600, 1900}, {Kind::kBmp24, 1000, 1001}}},
    {"joined.bmp", true, 100, {{Kind::kBmp8, 1500, 1000}, {Kind::kBmp4, 777, 1200}}},
    {"joined.bmp", false, 100, {{Kind::kBmp4, 1500, 1000}, {Kind::kBmp1, 333, 1300}}},
    {"joined.bmp", true, 100, {{Kind::kBmp1, 1501, 1900}, {Kind::kBmp1, 99, 3}}},
    {"joined.jpg", false, 61, {{Kind::kPng, 1900, 1700}, {Kind::kJpeg, 800, 2100}}},
    {"joined.jpg", true, 100, {{Kind::kBmp8, 1400, 1700}, {Kind::kJpeg, 500, 300}}},
    {"joined.gif", true, 100, {{Kind::kJpeg, 1200, 1300}, {Kind::kPng, 1300, 400}}},
    {"joined.png", true, 43, {{Kind::kJpeg, 2500, 1300}, {Kind::kPng, 1300, 2400}}},
    {"joined.png", false, 100, {{Kind::kBmp4, 1600, 1300}, {Kind::kBmp1, 700, 1500}}},
    {"joined.gif", false, 100, {{Kind::kBmp4, 1200, 1300}, {Kind::kBmp8, 300, 1800}}},
    {"joined.bmp",
     false,
     100,
     {{Kind::kBmp24, 9000, 40}, {Kind::kBmp24, 9000, 50}, {Kind::kBmp24, 20, 60}}},
    {"joined.jpg",
     false,
     50,
     {{Kind::kJpeg, 17000, 30}, {Kind::kJpeg, 17000, 20}, {Kind::kJpeg, 17000, 24}}},
};

TEST(BandDrawing, WritesTheSameFilesAsTheWholeCanvas) {
  for (const Case& c : kCases) {
    test::TempDir dir;
    std::vector<std::string> files;
    unsigned seed = 1;
    for (const Input& in : c.inputs) {
      const std::string name = "in" + std::to_string(seed) +
                               (in.kind == Kind::kJpeg  ? ".jpg"
                                : in.kind == Kind::kPng ? ".png"
                                : in.kind == Kind::kGif ? ".gif"
                                                        : ".bmp");
      files.push_back(MakeInput(dir, name, in.kind, in.w, in.h, seed++));
    }
    fs::create_directory(dir.path() / "band");
    fs::create_directory(dir.path() / "whole");
    test::FakeHost host;
    host.items = files;
    host.reduced = c.percent != 100;
    host.slider = c.percent;
    const JoinResult result = JoinImages(host, dir.file("band/") + c.output, c.vertical);
    const auto expected = test::WholeCanvasJoin(files, dir.file("whole/") + c.output, c.vertical,
                                                c.percent != 100, c.percent);
    SCOPED_TRACE(std::string(c.output) + (c.vertical ? " vertical " : " horizontal ") +
                 std::to_string(c.percent) + "%");
    EXPECT_EQ(result.failures, 0);
    ASSERT_EQ(result.filesWritten.size(), expected.size());
    // On one thread every file is the whole canvas's, byte for byte. On several, a JPEG taller
    // than a strip has a restart marker between its strips: it decodes to the same pixels.
    const bool jpeg = OutputKindOf(ExtensionOf(c.output)) == OutputKind::kJpeg;
    JoinRequest request = ReadJoinRequest(host, dir.file("one/") + c.output, c.vertical);
    request.threads = 1;
    fs::create_directory(dir.path() / "one");
    JoinEvents events;
    const JoinResult one = Join(request, events, [] { return false; });
    ASSERT_EQ(one.filesWritten.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(fs::path(result.filesWritten[i]).filename(), fs::path(expected[i]).filename());
      EXPECT_TRUE(test::ReadBytes(one.filesWritten[i]) == test::ReadBytes(expected[i]))
          << one.filesWritten[i];
      if (!jpeg) {
        EXPECT_TRUE(test::ReadBytes(result.filesWritten[i]) == test::ReadBytes(expected[i]))
            << result.filesWritten[i];
        continue;
      }
      const auto band = platform::LoadPicture(result.filesWritten[i]);
      const auto whole = platform::LoadPicture(expected[i]);
      ASSERT_EQ(band->Height(), whole->Height());
      for (std::int32_t y = 0; y < whole->Height(); ++y) {
        ASSERT_EQ(0, std::memcmp(band->TopRow(y), whole->TopRow(y),
                                 3 * static_cast<std::size_t>(whole->Width())))
            << result.filesWritten[i] << " row " << y;
      }
    }
  }
}

TEST(BandDrawing, AnOutputInItsOwnListIsReadAndThenReplaced) {
  test::TempDir dir;
  const std::string joined = MakeInput(dir, "joined.bmp", Kind::kBmp24, 30, 20, 1);
  const std::string b = MakeInput(dir, "b.bmp", Kind::kBmp24, 10, 20, 2);
  // Loaded before the join, because afterwards the file of that name holds the new picture.
  const auto before = platform::LoadPicture(joined);
  test::FakeHost host;
  host.items = {joined, b};
  const JoinResult result = JoinImages(host, joined, false);
  EXPECT_EQ(result.failures, 0);
  ASSERT_EQ(result.filesWritten, std::vector<std::string>{joined});
  const auto after = platform::LoadPicture(joined);
  ASSERT_EQ(after->Width(), 40);  // both pictures, the old output first
  for (std::int32_t y = 0; y < 20; ++y) {
    // The first 30 pixels of each row, 90 bytes, must be the old picture, which shows that it was
    // read before being replaced.
    EXPECT_EQ(0, std::memcmp(after->TopRow(y), before->TopRow(y), 90)) << y;
  }
  // Only the two files: no temporary name is left beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(BandDrawing, AStopWhileAPartIsWrittenLeavesTheOldFileAndNoTemporaryFile) {
  test::TempDir dir;
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    files.push_back(MakeInput(dir, "p" + std::to_string(i) + ".jpg", Kind::kJpeg, 1500, 1400,
                              static_cast<unsigned>(i + 1)));
  }
  // Each format has its own encoder, so stopping part way is tried with all three.
  for (const char* out : {"joined.png", "joined.bmp", "joined.jpg"}) {
    // The target already exists; a stopped join must not replace it or cut it short.
    std::ofstream(dir.file(out)) << "the user's own file";
    test::FakeHost host;
    host.items = files;
    // Start, three probes, the first picture, then a band or two of the part: stop there.
    host.stopAtEvent = 1 + 3 + 1 + 2;
    const JoinResult result = JoinImages(host, dir.file(out), true);
    EXPECT_TRUE(result.stopped) << out;
    EXPECT_TRUE(result.filesWritten.empty()) << out;
    std::ifstream in(dir.file(out));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own file") << out;
  }
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    // Temporary files are recognised here by a leading dot, so this check depends on the join
    // naming them that way.
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
  }
}

TEST(BandDrawing, ThousandsOfNarrowPicturesSideBySideKeepFewFilesOpen) {
  test::TempDir dir;
  std::vector<std::string> files;
  for (int i = 0; i < 5000; ++i) {
    // Odd numbers are PNG and even ones BMP, and the heights run from 40 to 46, so most pictures
    // leave some background below them.
    files.push_back(MakeInput(dir, "n" + std::to_string(i) + (i % 2 ? ".png" : ".bmp"),
                              i % 2 ? Kind::kPng : Kind::kBmp24, 3, 40 + i % 7,
                              static_cast<unsigned>(i)));
  }
  // Far fewer descriptors than pictures: a join that kept one open per picture would fail.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be put back without
  // special rights.
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  test::FakeHost host;
  host.items = files;
  const JoinResult result = JoinImages(host, dir.file("joined.bmp"), false);
  // Restored before any assertion on the result, since a failed ASSERT returns at once and would
  // leave later tests with the low limit.
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(result.failures, 0);
  ASSERT_EQ(result.filesWritten.size(), 1u);
  const auto joined = platform::LoadPicture(result.filesWritten[0]);
  // 5000 pictures of 3 pixels each; the height is that of the tallest, 40 + 6.
  EXPECT_EQ(joined->Width(), 15000);
  EXPECT_EQ(joined->Height(), 46);
  // The last picture, drawn from a buffer of its own, is in its place.
  const auto last = platform::LoadPicture(files.back());
  // The last picture starts at column 3 * 4999 = 14997, and its 3 pixels take 9 bytes. It is 41
  // rows high, so row 10 lies inside it.
  EXPECT_EQ(0, std::memcmp(joined->TopRow(10) + 3 * 14997, last->TopRow(10), 9));
}

}  // namespace
}  // namespace jx

namespace jx {
namespace {

TEST(BandDrawing, APictureDamagedPartWayKeepsTheRowsBeforeTheDamage) {
  test::TempDir dir;
  const std::string whole = MakeInput(dir, "whole.png", Kind::kPng, 60, 300, 4);
  // The same file cut in half: its first rows decode, then the data ends.
  auto bytes = test::ReadBytes(whole);
  bytes.resize(bytes.size() / 2);
  const std::string cut = dir.file("cut.png");
  std::ofstream(cut, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // The undamaged file is the yardstick: the cut one must agree with it for as long as its data
  // lasts.
  const auto expected = platform::LoadPicture(whole);
  test::FakeHost host;
  host.items = {cut, MakeInput(dir, "other.bmp", Kind::kBmp24, 10, 300, 5)};
  const JoinResult result = JoinImages(host, dir.file("joined.bmp"), false);
  // The damaged picture counts as one failure, yet the joined file is still written.
  EXPECT_EQ(result.failures, 1);
  ASSERT_EQ(result.filesWritten.size(), 1u);
  const auto joined = platform::LoadPicture(result.filesWritten[0]);
  // Counts the leading rows that match in full, 60 pixels or 180 bytes each. The cut picture comes
  // first in a side-by-side join, so its columns start at 0.
  std::int32_t kept = 0;
  while (kept < 300 && std::memcmp(joined->TopRow(kept), expected->TopRow(kept), 180) == 0) ++kept;
  // The exact row depends on how the data was compressed, so only a range is required: some rows
  // kept, but not all.
  EXPECT_GT(kept, 50);  // the rows before the damage
  EXPECT_LT(kept, 300);
  // From the first differing row on, the cut picture's columns must hold only background, with no
  // half-decoded or leftover pixels.
  for (std::int32_t y = kept; y < 300; ++y) {  // then the background
    for (std::int32_t x = 0; x < 60; ++x) {
      ASSERT_EQ(joined->TopRow(y)[3 * x], 240) << y;
    }
  }
}

// Pictures side by side are read at the same time, yet two damaged in the same band are
// reported in list order, and each keeps the rows before its damage beside the whole one.
TEST(BandDrawing, PicturesSideBySideDamagedInOneBandAreReportedInListOrder) {
  test::TempDir dir;
  const std::string whole = MakeInput(dir, "whole.png", Kind::kPng, 60, 300, 4);
  auto bytes = test::ReadBytes(whole);
  bytes.resize(bytes.size() / 2);
  for (const char* name : {"first-cut.png", "second-cut.png"}) {
    std::ofstream(dir.file(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  const auto expected = platform::LoadPicture(whole);
  test::FakeHost host;
  host.items = {dir.file("first-cut.png"), MakeInput(dir, "other.bmp", Kind::kBmp24, 10, 300, 5),
                dir.file("second-cut.png"), whole};
  const JoinResult result = JoinImages(host, dir.file("joined.bmp"), false);
  EXPECT_EQ(result.failures, 2);
  ASSERT_EQ(host.reports.size(), 2u);
  EXPECT_NE(host.reports[0].description.find("first-cut.png"), std::string::npos)
      << host.reports[0].description;
  EXPECT_NE(host.reports[1].description.find("second-cut.png"), std::string::npos)
      << host.reports[1].description;
  ASSERT_EQ(result.filesWritten.size(), 1u);
  const auto joined = platform::LoadPicture(result.filesWritten[0]);
  for (const std::int32_t x : {0, 70}) {  // the two cut pictures' places
    std::int32_t kept = 0;
    while (kept < 300 &&
           std::memcmp(joined->TopRow(kept) + 3 * x, expected->TopRow(kept), 180) == 0) {
      ++kept;
    }
    EXPECT_GT(kept, 50) << x;
    EXPECT_LT(kept, 300) << x;
  }
  for (std::int32_t y = 0; y < 300; ++y) {  // the whole one, last
    ASSERT_EQ(std::memcmp(joined->TopRow(y) + 3 * 130, expected->TopRow(y), 180), 0) << y;
  }
}

}  // namespace
}  // namespace jx

namespace jx {
namespace {

// How far a run made in a child process raises the most memory it holds at once above what it
// held before (see AllocatedBytes: what the run holds, not what the allocator keeps or the
// machine's load makes of it), -1 when `run` says it failed, or -2 when the child could not be
// run.
template <typename Run>
long PeakGrowthKiB(Run run) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return -2;
  const pid_t child = ::fork();
  if (child < 0) return -2;
  if (child == 0) {
    test::ResetPeakAllocatedBytes();
    const std::int64_t before = test::AllocatedBytes();
    const bool ran = run();
    const long grown = ran ? static_cast<long>((test::PeakAllocatedBytes() - before) / 1024) : -1;
    (void)!::write(pipeEnds[1], &grown, sizeof grown);
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  long grownKiB = -2;
  if (::read(pipeEnds[0], &grownKiB, sizeof grownKiB) != static_cast<ssize_t>(sizeof grownKiB)) {
    grownKiB = -2;
  }
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return grownKiB;
}

// A long strip at a small size: the pictures past those streaming from open files are read
// ahead at their placed size, so memory does not grow with each of them at its full size.
TEST(BandDrawing, PicturesPastTheOpenFileLimitCostTheirPlacedSize) {
  if (!test::CountsAllocatedBytes()) GTEST_SKIP() << "a sanitizer's allocator is not counted";
  test::TempDir dir;
  const std::string photo = MakeInput(dir, "photo.jpg", Kind::kJpeg, 2000, 1500, 3);
  std::vector<std::string> files;
  for (int i = 0; i < kMaxOpenDecoders + 40; ++i) {
    const std::string copy = dir.file("p" + std::to_string(i) + ".jpg");
    fs::copy_file(photo, copy);
    files.push_back(copy);
  }
  const long grownKiB = PeakGrowthKiB([&] {
    test::FakeHost host;
    host.items = files;
    host.reduced = true;
    host.slider = 2;
    return JoinImages(host, dir.file("joined.bmp"), false).filesWritten.size() == 1;
  });
  ASSERT_GE(grownKiB, 0) << "the join did not write its file";
  // Each picture decoded whole is 9 MB; forty of them held at once would be 360 MB.
  EXPECT_LT(grownKiB, 120 * 1024) << grownKiB / 1024 << " MB";
}

// Each part's bands are given back when the part is written, so a run of many parts drawn one
// at a time peaks as a run of one does, and one whose parts go side by side as a run of as many
// parts as are in flight.
TEST(BandDrawing, ManyPartsCostWhatOnePartCosts) {
  if (!test::CountsAllocatedBytes()) GTEST_SKIP() << "a sanitizer's allocator is not counted";
  test::TempDir dir;
  const std::string photo = MakeInput(dir, "photo.bmp", Kind::kBmp24, 2000, 1500, 5);
  const auto peak = [&](int parts, int threads) {
    return PeakGrowthKiB([&] {
      JoinRequest request;
      request.inputs.assign(static_cast<std::size_t>(parts), photo);
      request.choices.perFile = 1;
      request.threads = threads;
      request.outputFile = dir.file("joined" + std::to_string(parts) + ".jpg");
      JoinEvents events;
      const JoinResult result = Join(request, events, [] { return false; });
      return result.failures == 0 && result.filesWritten.size() == static_cast<std::size_t>(parts);
    });
  };
  // Four threads draw one part at a time.
  ASSERT_EQ(ShareThreads(4, 16).partsInFlight, 1);
  const long one = peak(1, 4), many = peak(16, 4);
  // A part holds its bands at least: what nothing counted would not show.
  ASSERT_GT(one, 1024);
  ASSERT_GE(many, 0) << "the run did not write its 16 parts";
  EXPECT_LT(many, one + 8 * 1024) << "one part: " << one / 1024 << " MB, 16 parts: " << many / 1024
                                  << " MB";
  const int inFlight = ShareThreads(0, 16).partsInFlight;
  const long few = peak(inFlight, 0), all = peak(16, 0);
  ASSERT_GE(few, 0);
  ASSERT_GE(all, 0);
  EXPECT_LT(all, few + 8 * 1024) << inFlight << " parts: " << few / 1024
                                 << " MB, 16 parts: " << all / 1024 << " MB";
}

}  // namespace
}  // namespace jx

namespace jx {
namespace {

// What a run tells, in order, as text.
class TellingEvents final : public JoinEvents {
 public:
  std::vector<std::string> told;
  std::function<bool()> stopAfter = [] { return false; };
  void PictureStarted(std::size_t index, std::size_t count) override {
    told.push_back("start " + std::to_string(index) + "/" + std::to_string(count));
  }
  void Failed(const Diagnostic& d) override {
    told.push_back("failed " + std::to_string(static_cast<int>(d.stage)) + " " +
                   (d.item ? std::to_string(*d.item) : "-") + " " + std::to_string(d.part) + "/" +
                   std::to_string(d.parts) + " " + d.error.Description());
  }
  void FileWritten(const std::string& path) override {
    told.push_back("wrote " + fs::path(path).filename().string());
  }
};

// Parts drawn side by side tell what parts drawn one after another tell, in the same order,
// and write the same files: pictures that fail to open, to probe or part way down, and parts
// of one picture and of several.
TEST(BandDrawing, PartsSideBySideTellAndWriteWhatPartsInTurnDo) {
  ASSERT_GT(ShareThreads(12, 9).partsInFlight, 1);
  test::TempDir dir;
  std::vector<std::string> inputs;
  for (unsigned i = 0; i < 11; ++i) {
    inputs.push_back(MakeInput(dir, "p" + std::to_string(i) + ".jpg", Kind::kJpeg,
                               static_cast<std::int32_t>(900 + 37 * i), 700, i + 1));
  }
  // Damaged part way down, and missing.
  auto bytes = test::ReadBytes(inputs[4]);
  bytes.resize(bytes.size() / 2);
  std::ofstream(inputs[4], std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  inputs[7] = dir.file("missing.jpg");
  const auto run = [&](int threads, const std::string& folder) {
    fs::create_directory(dir.path() / folder);
    JoinRequest request;
    request.inputs = inputs;
    request.vertical = true;
    request.choices.perFile = 2;
    request.outputFile = dir.file(folder + "/joined.png");
    request.threads = threads;
    TellingEvents events;
    const JoinResult result = Join(request, events, [] { return false; });
    EXPECT_EQ(result.filesWritten.size(), 5u);  // the missing picture is left out
    return events.told;
  };
  const auto inTurn = run(1, "one"), sideBySide = run(12, "many");
  EXPECT_EQ(inTurn, sideBySide);
  // The missing picture's probe, and the damaged one's rows.
  EXPECT_GE(std::count_if(inTurn.begin(), inTurn.end(),
                          [](const std::string& t) { return t.rfind("failed", 0) == 0; }),
            2);
  for (int i = 1; i <= 5; ++i) {
    const std::string name = "/joined-" + std::to_string(i) + ".png";
    EXPECT_TRUE(test::ReadBytes(dir.file("one") + name) == test::ReadBytes(dir.file("many") + name))
        << name;
  }
}

// A tall join decoding its next pictures ahead, across many small bands, tells and writes what
// one thread does: a picture damaged part way down keeps the rows before the damage and is
// reported in its turn, and one that cannot be opened is reported when the bands reach it.
TEST(BandDrawing, DecodingAheadTellsAndWritesWhatOneThreadDoes) {
  ASSERT_GT(ShareThreads(8).readingAhead, 0);
  test::TempDir dir;
  std::vector<std::string> inputs;
  for (unsigned i = 0; i < 7; ++i) {
    inputs.push_back(MakeInput(dir, "p" + std::to_string(i) + ".jpg", Kind::kJpeg,
                               static_cast<std::int32_t>(300 + 11 * i), 230, i + 3));
  }
  auto bytes = test::ReadBytes(inputs[3]);
  bytes.resize(bytes.size() * 2 / 3);
  std::ofstream(inputs[3], std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // Readable header, then gone: opening fails once the bands reach it.
  fs::copy_file(inputs[0], dir.file("gone.jpg"));
  inputs.insert(inputs.begin() + 5, dir.file("gone.jpg"));
  SetBandBytes(20 * 1024);
  const auto run = [&](int threads, const std::string& folder) {
    fs::create_directory(dir.path() / folder);
    JoinRequest request;
    request.inputs = inputs;
    request.vertical = true;
    request.outputFile = dir.file(folder + "/joined.bmp");
    request.threads = threads;
    TellingEvents events;
    const JoinResult result = Join(request, events, [&] {
      if (events.told.size() == 3) fs::remove(dir.file("gone.jpg"));  // after every probe
      return false;
    });
    EXPECT_EQ(result.filesWritten.size(), 1u);
    if (!fs::exists(dir.file("gone.jpg"))) fs::copy_file(inputs[0], dir.file("gone.jpg"));
    return events.told;
  };
  const auto one = run(1, "one"), ahead = run(8, "ahead");
  SetBandBytes(0);
  EXPECT_EQ(one, ahead);
  EXPECT_GE(std::count_if(one.begin(), one.end(),
                          [](const std::string& t) { return t.rfind("failed", 0) == 0; }),
            2);
  EXPECT_TRUE(test::ReadBytes(dir.file("one/joined.bmp")) ==
              test::ReadBytes(dir.file("ahead/joined.bmp")));
}

// A stop while parts are drawn side by side keeps the parts written before it and leaves no
// staged file of those in flight.
TEST(BandDrawing, AStopEndsThePartsInFlight) {
  test::TempDir dir;
  std::vector<std::string> inputs;
  for (unsigned i = 0; i < 8; ++i) {
    inputs.push_back(MakeInput(dir, "p" + std::to_string(i) + ".bmp", Kind::kBmp24, 1200, 900, i));
  }
  fs::create_directory(dir.path() / "out");
  JoinRequest request;
  request.inputs = inputs;
  request.choices.perFile = 1;
  request.outputFile = dir.file("out/joined.jpg");
  request.threads = 12;
  TellingEvents events;
  const JoinResult result = Join(request, events, [&] {
    return std::count_if(events.told.begin(), events.told.end(),
                         [](const std::string& t) { return t.rfind("wrote", 0) == 0; }) >= 3;
  });
  EXPECT_TRUE(result.stopped);
  ASSERT_EQ(result.filesWritten.size(), 3u);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path() / "out")) {
    left.push_back(e.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"joined-1.jpg", "joined-2.jpg", "joined-3.jpg"}));
}

}  // namespace
}  // namespace jx
