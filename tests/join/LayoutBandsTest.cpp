// Random layouts drawn band by band against the same plan drawn on one whole canvas. The bands
// are made a few rows tall and poisoned before drawing, so every picture spans many bands, starts
// in a later band than its neighbours, and a byte that nothing drew shows in the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "BitmapSaver.h"
#include "JoinFakes.h"
#include "ScrolledPage.h"
#include "TempDir.h"
#include "colour/cPalette.h"
#include "imaging/cDIBSection.h"
#include "join/drawing/Band.h"
#include "join/drawing/CaptionPainter.h"
#include "join/drawing/FramePainter.h"
#include "join/drawing/PartDrawing.h"
#include "join/drawing/ThreadBudget.h"
#include "join/host/JoinImages.h"
#include "join/output/PartWriter.h"
#include "join/plan/PathNames.h"
#include "join/plan/RunPlan.h"
#include "platform/formats/gif/GifEncoder.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/Picture.h"
#include "platform/resample/Resample.h"
#include "platform/rows/PictureRows.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

// Small bands for the whole test: a part a few hundred pixels wide gets a handful of rows a band.
class SmallPoisonedBands : public ::testing::Test {
 protected:
  // 4000 bytes hold three rows of a part 400 pixels wide at 3 bytes a pixel. Both settings live
  // outside the fixture, so they last until something sets them again.
  void SetUp() override {
    SetBandBytes(4000);
    SetBandPoison(true);
  }
  // Runs after a failed test as well, so the small poisoned bands do not carry over into other
  // tests of the same process.
  void TearDown() override {
    SetBandBytes(0);
    SetBandPoison(false);
  }
};

// A picture with detail in every row and column, so a row drawn out of place shows.
std::unique_ptr<platform::Bitmap> Detailed(std::int32_t w, std::int32_t h, std::mt19937& rng) {
  auto b = platform::Bitmap::CreateDib(w, h, 24);
  // Drawn once for a picture, so pictures of the same size still differ. The random numbers used
  // depend on the size too, which means that changing one picture's size changes those written
  // after it from the same generator.
  const auto tint = static_cast<int>(rng() % 200);
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* row = b->TopRow(y);
    for (std::int32_t x = 0; x < w; ++x) {
      // Blue steps by 7 a column and wraps at 256; as 7 and 256 share no factor, no value repeats
      // within 256 columns, and a row shifted sideways differs. Green follows mostly the row, and
      // red adds noise.
      row[3 * x] = static_cast<std::uint8_t>(x * 7 + tint);
      row[3 * x + 1] = static_cast<std::uint8_t>(y * 3 + (x ^ y) % 9);
      row[3 * x + 2] = static_cast<std::uint8_t>(tint + y / 4 + (rng() % 16));
    }
  }
  return b;
}

// The order is relied on: callers cast random numbers to this type, below 4 for outputs without
// alpha and below 5 otherwise. The kind with alpha must therefore stay last.
enum class InputKind { kPng, kJpeg, kBmp, kGif, kWebpAlpha };

std::string WriteInput(const test::TempDir& dir, int index, InputKind kind, std::int32_t w,
                       std::int32_t h, std::mt19937& rng) {
  // The same kind of picture goes into each format. JPEG changes the pixels, which does no harm,
  // because both drawings compared later decode the written file and never look at this bitmap
  // again.
  const auto picture = Detailed(w, h, rng);
  // The index keeps names apart within one folder, so two inputs given the same index and kind
  // would overwrite each other.
  const std::string base = dir.file("in" + std::to_string(index));
  switch (kind) {
    case InputKind::kPng:
      platform::WritePng(*picture, base + ".png");
      return base + ".png";
    case InputKind::kJpeg:
      platform::WriteJpeg(*picture, base + ".jpg", 90);
      return base + ".jpg";
    case InputKind::kGif: {
      // Eight bits: a grey ramp table the pixels index by their green.
      std::vector<platform::RgbQuad> table(256);
      for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        // Blue and green rise with the index while red falls: entry 10 is 10, 10, 245. A mix-up of
        // red and blue thus changes the colour.
        table[static_cast<std::size_t>(i)] = {v, v, static_cast<std::uint8_t>(255 - v), 0};
      }
      auto indexed = platform::Bitmap::CreateDib(w, h, 8, table);
      for (std::int32_t y = 0; y < h; ++y) {
        // Takes the green byte, at offset 1 of the three, as the index. It follows the row, so
        // rows stay distinguishable in eight bits too.
        for (std::int32_t x = 0; x < w; ++x) indexed->TopRow(y)[x] = picture->TopRow(y)[3 * x + 1];
      }
      platform::WriteGif(*indexed, base + ".gif");
      return base + ".gif";
    }
    case InputKind::kWebpAlpha: {
      // Opaque, half transparent and fully transparent stripes.
      std::vector<std::uint8_t> alpha(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
      for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
          // Stripes 5 columns wide shift every 7 rows. At (0, 0) the sum is 0, so the pixel is
          // fully transparent; at (5, 0) it is 1 and x + y is odd, giving 255; at (6, 0) x + y is
          // even, giving 128.
          alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x] =
              static_cast<std::uint8_t>((x / 5 + y / 7) % 3 == 0 ? 0
                                        : (x + y) % 2            ? 255
                                                                 : 128);
        }
      }
      platform::WriteWebp(*picture, base + ".webp", 100, true, alpha.data());
      return base + ".webp";
    }
    case InputKind::kBmp:
      // Leaves the switch without returning, so the bitmap is written by the saver below.
      break;
  }
  cDIBSection dib;
  dib.CreateFromPicture(*picture);
  test::BitmapSaver saver;
  // An empty pointer, since a 24-bit bitmap is saved without a palette.
  std::unique_ptr<cPalette> none;
  saver.Save(base + ".bmp", dib, none, Depth24Bit, ReductionNone);
  return base + ".bmp";
}

// One part drawn whole from the plan: background blocks, then each picture decoded whole,
// cropped and stretched as placed. Rows top first, 3 or 4 bytes a pixel.
std::vector<std::vector<std::uint8_t>> DrawWhole(const RunPlan& run, std::size_t part,
                                                 platform::RgbQuad background) {
  // This is the reference the bands are measured against. It draws in a fixed order, background,
  // pictures, frames, captions, and each step paints over the ones before, so the order has to
  // match what the bands do.
  const PlannedCanvas& canvas = run.plan.canvases[part];
  const bool alpha = run.format.alpha;
  const std::size_t bpp = alpha ? 4 : 3;
  const std::vector<std::uint8_t> pixel =
      alpha ? std::vector<std::uint8_t>{background.blue, background.green, background.red,
                                        background.reserved}
            : std::vector<std::uint8_t>{background.blue, background.green, background.red};
  // Rows begin full of the poison byte; the background blocks and pictures of the plan are what
  // write over it.
  std::vector<std::vector<std::uint8_t>> rows(
      static_cast<std::size_t>(canvas.height),
      std::vector<std::uint8_t>(static_cast<std::size_t>(canvas.width) * bpp, kBandPoison));
  // Writes a run of one background pixel. The offset is in bytes, so x is multiplied by the bytes
  // a pixel takes.
  auto fill = [&](std::int32_t x, std::int32_t y, std::int32_t width) {
    for (std::int32_t i = 0; i < width; ++i) {
      std::copy(pixel.begin(), pixel.end(),
                rows[static_cast<std::size_t>(y)].begin() +
                    static_cast<std::ptrdiff_t>(x + i) * static_cast<std::ptrdiff_t>(bpp));
    }
  };
  for (const PlannedRect& block : canvas.background) {
    for (std::int32_t y = block.y; y < block.y + block.height; ++y) fill(block.x, y, block.width);
  }
  // The picture as placed: over the background, or with its alpha (32-bit where it has any).
  auto placed = [&](const PlannedItem& item) {
    std::unique_ptr<platform::Bitmap> picture;
    if (alpha) {
      // Keeps the picture's own alpha when the part has an alpha channel. The decoder then
      // delivers 3 or 4 bytes a pixel, and the bitmap is made 24 or 32 bits deep to match.
      auto decoded = platform::Open(item.path, {.keepAlpha = true});
      const auto& info = decoded->Info();
      picture = platform::Bitmap::CreateDib(info.width, info.height,
                                            static_cast<std::uint16_t>(8 * decoded->PixelBytes()));
      for (std::int32_t y = 0; y < info.height; ++y) {
        std::uint8_t* row = picture->TopRow(y);
        // Rows are read one at a time, in order from the top, straight into the bitmap.
        decoded->Read(&row, 1);
      }
    } else {
      // A part without alpha needs its pictures flattened, so a background other than the default
      // is passed to the loader, for transparent pixels to be laid over it.
      picture = background == platform::kBackgroundColour
                    ? platform::LoadPicture(item.path)
                    : platform::LoadPicture(item.path, background);
    }
    const auto n = static_cast<std::size_t>(picture->BitCount() / 8);
    const PlannedRect& s = item.source;
    // The crop comes before the scaling because item.source is in pixels of the decoded picture.
    // The copy is skipped when the source is the whole picture.
    if (s.x != 0 || s.y != 0 || s.width != picture->Width() || s.height != picture->Height()) {
      auto crop = platform::Bitmap::CreateDib(s.width, s.height,
                                              static_cast<std::uint16_t>(picture->BitCount()));
      for (std::int32_t y = 0; y < s.height; ++y) {
        // Copies s.width pixels starting s.x pixels into row s.y + y. Both are multiplied by n,
        // the bytes of a pixel, which is 4 where the picture kept its alpha.
        std::memcpy(crop->TopRow(y), picture->TopRow(s.y + y) + n * static_cast<std::size_t>(s.x),
                    n * static_cast<std::size_t>(s.width));
      }
      picture = std::move(crop);
    }
    // Scales the cropped picture to its size on the canvas, so the copying below can go pixel for
    // pixel.
    if (item.scaled) picture = platform::ResamplePicture(*picture, item.width, item.height);
    return picture;
  };
  for (const PlannedItem& item : run.plan.items) {
    // A plan covers the whole run; items that failed or lie on another part are passed over here.
    if (!item.placed || item.canvas != static_cast<std::int32_t>(part)) continue;
    const auto picture = placed(item);
    const auto n = static_cast<std::size_t>(picture->BitCount() / 8);
    for (std::int32_t y = 0; y < item.height; ++y) {
      std::uint8_t* out = rows[static_cast<std::size_t>(item.y + y)].data() +
                          bpp * static_cast<std::size_t>(item.x);
      const std::uint8_t* in = picture->TopRow(y);
      // With equal pixel sizes a row is copied as it is. Otherwise a 3-byte picture goes into a
      // 4-byte part, and its pixels become opaque with alpha 255.
      if (n == bpp) {
        std::memcpy(out, in, bpp * static_cast<std::size_t>(item.width));
        continue;
      }
      for (std::int32_t x = 0; x < item.width; ++x, in += 3, out += 4) {
        out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
      }
    }
  }
  // Frames over the whole canvas at once, each pixel from its place alone.
  const Decorations& frames = run.plan.decorations;
  // A second pass over the items, after the last picture is down, so a frame reaching over a
  // neighbour is drawn on top of it.
  for (const PlannedItem& item : run.plan.items) {
    if (!frames.Any() || !item.placed || item.canvas != static_cast<std::int32_t>(part)) continue;
    for (std::int32_t y = 0; y < canvas.height; ++y) {
      for (std::int32_t x = 0; x < canvas.width; ++x) {
        const FrameRoom room = RoomOf(frames);
        // Limits the work to the picture and the room its frame needs on each side. The right and
        // bottom bounds are exclusive: a picture at x = 10, 20 wide, with a room of 3 covers
        // columns 7 to 32.
        if (x < item.x - room.left || x >= item.x + item.width + room.right ||
            y < item.y - room.top || y >= item.y + item.height + room.bottom) {
          continue;
        }
        // Takes the place in canvas coordinates and works on the pixel already there, so the
        // result does not depend on which band holds the row.
        FramePixel(frames, item, x, y, background, alpha,
                   rows[static_cast<std::size_t>(y)].data() + bpp * static_cast<std::size_t>(x));
      }
    }
  }
  // Each caption drawn in one piece.
  const CaptionDrawing& captions = run.plan.captions;
  if (!captions.boxes.empty()) {
    // Built only when there are boxes, and then shared by them, like the coverage buffer below.
    text::Typesetter typesetter(captions.style.font, captions.style.size);
    std::vector<std::uint8_t> coverage;
    for (const PlannedCaption& box : captions.boxes) {
      if (box.canvas != static_cast<std::int32_t>(part)) continue;
      std::vector<text::ShapedLine> lines;
      for (const std::string& line : box.lines) lines.push_back(typesetter.Shape(line));
      const auto height = static_cast<std::int32_t>(box.lines.size()) * captions.lineHeight;
      std::vector<std::uint8_t*> out;
      // Collects one pointer for each row of the box, already moved to its left edge, the form in
      // which DrawCaptionRows takes its target.
      for (std::int32_t y = 0; y < height; ++y) {
        out.push_back(rows[static_cast<std::size_t>(box.y + y)].data() +
                      bpp * static_cast<std::size_t>(box.x));
      }
      // Asks for the full height from box.y in a single call. Lines cut by the edge of a band must
      // come out the same as here.
      DrawCaptionRows(captions, box, lines, typesetter, box.y, height, out.data(), alpha, coverage);
    }
  }
  return rows;
}

// Writes the whole canvas through the part's writer, in the bands a run would hand it, on the
// encoder's share of the threads a run has here: a JPEG taller than a strip is written in
// strips on three threads or more, a file of other bytes with the same pixels.
void WriteWhole(const RunPlan& run, std::size_t part, platform::RgbQuad background,
                const std::string& target) {
  const PlannedCanvas& canvas = run.plan.canvases[part];
  const auto rows = DrawWhole(run, part, background);
  PartFormat format = run.format;
  // The thread count is part of what decides a JPEG's bytes, so it has to equal the share used by
  // the real run.
  format.threads = ShareThreads(0).compressing;
  auto writer = MakePartWriter(format, canvas.width, canvas.height, target);
  // Taken from the same width and height as the run's part, so the writer receives its rows in
  // bands of the same height.
  const std::int32_t bandRows = BandRowsFor(canvas.width, canvas.height);
  Band band(canvas.width, bandRows, format.alpha ? 4 : 3);
  for (std::int32_t top = 0; top < canvas.height; top += bandRows) {
    // The last band may be shorter: 10 rows in bands of 4 go out as 4, 4 and 2.
    band.Reset(top, std::min(bandRows, canvas.height - top));
    for (std::int32_t i = 0; i < band.Count(); ++i) {
      const auto& row = rows[static_cast<std::size_t>(top + i)];
      std::memcpy(band.Row(i), row.data(), row.size());
    }
    writer->Write(band);
  }
  // Finish follows the last band and Commit follows Finish. The caller reads the target as soon as
  // this function returns.
  writer->Finish();
  writer->Commit();
}

// One random or chosen case. The inputs are finished files, and percent counts only when reduced
// is set, so the tests leave it at 100 otherwise.
struct Layout {
  std::vector<std::string> files;
  std::string output;  // file name in the band and whole folders
  bool vertical = false;
  bool reduced = false;
  int percent = 100;
  LayoutChoices choices;
};

// Runs the layout band by band and whole; every file must be the same, byte for byte.
void ExpectSameAsWholeCanvas(const test::TempDir& dir, const Layout& layout) {
  const fs::path bandDir = dir.path() / "band", wholeDir = dir.path() / "whole";
  // Clears what an earlier call left, because one test runs two layouts in the same folder. An old
  // part could otherwise be taken for a new one.
  fs::remove_all(bandDir);
  fs::remove_all(wholeDir);
  fs::create_directory(bandDir);
  fs::create_directory(wholeDir);

  // First drawing: the real run, through a host holding the settings. The same values go into the
  // JoinRequest below, so a setting added to one has to be added to the other, or the two sides
  // plan different layouts.
  test::FakeHost host;
  host.items = layout.files;
  host.reduced = layout.reduced;
  host.slider = layout.percent;
  host.layout = layout.choices;
  const JoinResult result = JoinImages(host, (bandDir / layout.output).string(), layout.vertical);
  EXPECT_EQ(result.failures, 0);

  JoinRequest settings;
  settings.inputs = layout.files;
  settings.outputFile = (wholeDir / layout.output).string();
  settings.vertical = layout.vertical;
  settings.reduced = layout.reduced;
  settings.percent = layout.percent;
  settings.choices = layout.choices;
  StitchReading stitching;
  stitching.open = [](const std::string& path) { return platform::Open(path); };
  const ProbeFunction probe = [](const std::string& path) { return platform::ProbePicture(path); };
  // Second drawing: the plan is made again from the files themselves, with the same probing and
  // stitching readers, and then drawn whole. Nothing from the first result enters it.
  const RunPlan run = PlanRun(settings, probe, stitching);
  const Rgba c = layout.choices.background;
  // RgbQuad stores blue first. The fourth byte carries the alpha for a part with an alpha channel
  // and 0 for one without.
  const platform::RgbQuad background{c.blue, c.green, c.red,
                                     run.format.alpha ? c.alpha : std::uint8_t{0}};
  // Stops here if the counts differ, since the loop uses one index for both lists.
  ASSERT_EQ(result.filesWritten.size(), run.files.size());
  for (std::size_t p = 0; p < run.files.size(); ++p) {
    WriteWhole(run, p, background, run.files[p].name);
    // Compares names without folders, as the two runs write to different ones.
    EXPECT_EQ(FileNameOf(result.filesWritten[p]), FileNameOf(run.files[p].name));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing the bytes of both files; the
    // part number and its size are shown instead.
    EXPECT_TRUE(test::ReadBytes(result.filesWritten[p]) == test::ReadBytes(run.files[p].name))
        << "part " << p + 1 << " of " << run.files.size() << " (" << run.plan.canvases[p].width
        << " x " << run.plan.canvases[p].height << ")";
  }
}

// Goes into the failure trace, where it is the quickest way to see which settings a random round
// had drawn. A new layout choice should be added here to show up there.
std::string Describe(const Layout& l) {
  const LayoutChoices& c = l.choices;
  std::string s = l.output + (l.vertical ? " vertical" : " horizontal");
  if (l.reduced) s += " reduce " + std::to_string(l.percent);
  s += " align " + AlignName(c.align) + " gap " + std::to_string(c.gap) + " margin " +
       std::to_string(c.margin) + " background " + ColourName(c.background) + " fit " +
       FitName(c.fit, c.fitPixels) + " wrap " + std::to_string(c.wrap) + " max-size " +
       std::to_string(c.maxSize) + " per-file " + std::to_string(c.perFile);
  if (c.stitch) s += " stitch";
  // A negative gapY means no separate vertical gap was chosen, so it is left out; 0 is a real
  // value and is shown.
  if (c.gapY >= 0) s += " gap-y " + std::to_string(c.gapY);
  if (c.fit == FitMode::kBox) s += " box " + SizeName(c.fitBox);
  if (c.Cells()) s += " cell " + (c.cellAuto ? std::string("auto") : SizeName(c.cell));
  if (c.cellFill) s += " cell-fill";
  s += " valign " + AlignName(c.alongAlign) + " align-rows " + AlignName(c.alignRows);
  if (c.size.Set()) s += " size " + SizeName(c.size);
  if (c.justify > 0) s += " justify " + std::to_string(c.justify);
  return s;
}

TEST_F(SmallPoisonedBands, RandomLayoutsDrawTheirPlanInEveryBand) {
  // The seed is fixed, so the rounds are the same on each run. The numbers come from the generator
  // with a plain remainder, because the standard distributions may give different values on
  // another library.
  std::mt19937 rng(20261217);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* outputs[] = {"joined.png", "joined.jpg", "joined.bmp"};
  for (int round = 0; round < 36; ++round) {
    test::TempDir dir;
    Layout l;
    l.output = outputs[round % 3];
    l.vertical = pick(2) == 1;
    const bool png = round % 3 == 0;
    const int count = 2 + pick(5);
    for (int i = 0; i < count; ++i) {
      // Pictures with alpha are offered to the PNG rounds only, through the fifth kind.
      const auto kind = static_cast<InputKind>(pick(png ? 5 : 4));
      // Pictures are kept short across the layout's direction of growth and long the other way:
      // horizontal ones are 16 to 135 wide and 20 to 719 tall, so side by side they run through
      // many small bands.
      const std::int32_t w = 16 + pick(l.vertical ? 260 : 120);
      const std::int32_t h = 20 + pick(l.vertical ? 200 : 700);
      l.files.push_back(WriteInput(dir, i, kind, w, h, rng));
    }
    LayoutChoices& c = l.choices;
    c.align = static_cast<Align>(pick(3));
    c.gap = pick(2) ? pick(20) : 0;
    c.margin = pick(2) ? pick(12) : 0;
    // The fourth choice, a background of zeros with zero alpha, is open to PNG rounds alone.
    switch (pick(3 + (png ? 1 : 0))) {
      case 0:
        break;
      case 1:
        c.background = {static_cast<std::uint8_t>(pick(256)), static_cast<std::uint8_t>(pick(256)),
                        static_cast<std::uint8_t>(pick(256)), 255};
        break;
      case 2:
        c.background = {10, 200, 30, 255};
        break;
      default:
        c.background = {0, 0, 0, 0};
    }
    // Half the rounds keep the mode numbered 0; the others draw from 0 to 3, so 0 comes up more
    // often than the rest.
    c.fit = static_cast<FitMode>(pick(2) ? 0 : pick(4));
    if (c.fit == FitMode::kPixels) c.fitPixels = 30 + pick(300);
    c.wrap = pick(3) == 0 ? 2 + pick(3) : 0;
    c.maxSize = pick(4) == 0 ? 400 + pick(800) : 0;
    c.perFile = pick(4) == 0 ? 1 + pick(3) : 0;
    l.reduced = pick(3) == 0;
    // A reduced round uses 20 to 98 percent, so it never reduces to the full size.
    l.percent = l.reduced ? 20 + pick(79) : 100;
    // Some random combinations do not go together and are refused by the layout rules. The round
    // is dropped after its last random draw, so the rounds that follow stay the same whether or
    // not it runs.
    if (!LayoutRefusal(c, l.vertical, 0, true).empty()) continue;
    SCOPED_TRACE(Describe(l));
    ExpectSameAsWholeCanvas(dir, l);
  }
}

// Cells, crops to fill, exact sizes, justified rows, separate gaps and boxes: pictures scaled,
// cropped and cut at a part's edges, each spanning many bands.
TEST_F(SmallPoisonedBands, RandomShapedLayoutsDrawTheirPlanInEveryBand) {
  std::mt19937 rng(20270104);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* outputs[] = {"joined.png", "joined.jpg", "joined.bmp"};
  // The output changes with round % 3, the shape with round % 5 and the exact size with round % 2.
  // As 2 x 3 x 5 = 30, each combination of the three comes up exactly once; fewer rounds would
  // lose some.
  for (int round = 0; round < 30; ++round) {
    test::TempDir dir;
    Layout l;
    l.output = outputs[round % 3];
    l.vertical = pick(2) == 1;
    const bool png = round % 3 == 0;
    const int count = 2 + pick(6);
    for (int i = 0; i < count; ++i) {
      const auto kind = static_cast<InputKind>(pick(png ? 5 : 4));
      l.files.push_back(WriteInput(dir, i, kind, 16 + pick(200), 20 + pick(300), rng));
    }
    LayoutChoices& c = l.choices;
    c.align = static_cast<Align>(pick(3));
    c.alongAlign = static_cast<Align>(pick(3));
    c.alignRows = static_cast<Align>(pick(3));
    c.gap = pick(2) ? pick(15) : 0;
    // Half the rounds leave the vertical gap at -1, unset, and the others give it a value of its
    // own from 0 to 14.
    c.gapY = pick(2) ? pick(15) : -1;
    c.margin = pick(2) ? pick(9) : 0;
    if (png && pick(3) == 0) c.background = {0, 0, 0, 0};
    c.wrap = pick(3) ? 2 + pick(3) : 0;
    c.perFile = pick(4) == 0 ? 1 + pick(2) : 0;
    // Cells of a given size, cells sized from the pictures, justified rows and a fitting box each
    // get a turn; the fifth shape adds nothing, as a plain layout for comparison.
    switch (round % 5) {
      case 0:
        c.cell = {40 + pick(150), 40 + pick(150)};
        c.cellFill = pick(2) == 1;
        break;
      case 1:
        c.cellAuto = true;
        c.fit = pick(2) ? FitMode::kSmallest : FitMode::kNone;
        break;
      case 2:
        c.justify = 200 + pick(500);
        break;
      case 3:
        c.fit = FitMode::kBox;
        c.fitBox = {30 + pick(200), 30 + pick(200)};
        break;
      default:
        break;
    }
    if (round % 2 == 1) {
      c.size = {60 + pick(500), 60 + pick(700)};
      // Keeps a fill already chosen with the cells and otherwise sets it in a third of the rounds,
      // so exact sizes are tried both with and without it. The draw is skipped when the fill is
      // already on.
      c.cellFill = c.cellFill || pick(3) == 0;
    }
    l.reduced = pick(4) == 0;
    l.percent = l.reduced ? 30 + pick(69) : 100;
    if (!LayoutRefusal(c, l.vertical, 0, true).empty()) continue;
    SCOPED_TRACE(Describe(l));
    ExpectSameAsWholeCanvas(dir, l);
  }
}

TEST_F(SmallPoisonedBands, FramesAndCaptionsDrawTheSameInEveryBand) {
  std::mt19937 rng(20270104);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* outputs[] = {"joined.png", "joined.bmp"};
  for (int round = 0; round < 16; ++round) {
    test::TempDir dir;
    Layout l;
    // Both outputs store their pixels without loss, so a frame pixel that is off by one shows in
    // the file.
    l.output = outputs[round % 2];
    l.vertical = pick(2) == 1;
    const bool png = round % 2 == 0;
    // The count is drawn once, in the loop's first part, and not again at each test of the
    // condition.
    for (int i = 0, count = 2 + pick(4); i < count; ++i) {
      const auto kind = static_cast<InputKind>(pick(png ? 5 : 4));
      l.files.push_back(WriteInput(dir, i, kind, 16 + pick(120), 20 + pick(300), rng));
    }
    LayoutChoices& c = l.choices;
    c.align = static_cast<Align>(pick(3));
    c.gap = pick(12);
    c.wrap = pick(2) ? 2 : 0;
    if (png && pick(2)) c.background = {0, 0, 0, 0};
    Decorations& d = c.decorations;
    d.border = pick(3) ? pick(9) : 0;
    d.borderColour = {static_cast<std::uint8_t>(pick(256)), 40, 200,
                      static_cast<std::uint8_t>(pick(2) ? 255 : 128)};
    d.radius = pick(3) ? pick(40) : 0;
    d.shadow = pick(3) != 0;
    // Offsets run from -10 to 10, so shadows fall to either side of the picture and need room on
    // the left and top as well.
    d.shadowX = pick(21) - 10, d.shadowY = pick(21) - 10, d.shadowBlur = pick(16);
    // Border, radius and shadow can all come out as none. Rounded corners of 7 then make sure the
    // round still has a frame to draw.
    if (!d.Any()) d.radius = 7;
    if (pick(2)) {
      // Names of every script, long ones shortened, on one line or two.
      const char* names[] = {"{name}",
                             "{stem}\\n{width}x{height}",
                             "\u0645\u0631\u062d\u0628\u0627 {index}",
                             "\u05e9\u05dc\u05d5\u05dd",
                             "\u0928\u092e\u0938\u094d\u0924\u0947 {index}",
                             "\u3053\u3093\u306b\u3061\u306f {name}"};
      c.captions.text = names[pick(6)];
      c.captions.size = 8 + pick(20);
      c.captions.place = pick(2) ? CaptionPlace::kAbove : CaptionPlace::kBelow;
      c.captions.colour = {static_cast<std::uint8_t>(pick(256)), 30, 90,
                           static_cast<std::uint8_t>(pick(2) ? 255 : 160)};
      c.captions.number = pick(2) == 1;
      // Title and footer are drawn only in rounds that also have caption text, and independently
      // of each other.
      if (pick(2)) c.captions.title = "{part}/{parts} {name}";
      if (pick(2)) c.captions.footer = "\u05e9\u05dc\u05d5\u05dd {part}";
      c.perFile = pick(2) ? 2 : 0;
    }
    l.reduced = pick(3) == 0;
    l.percent = l.reduced ? 30 + pick(69) : 100;
    // Describe leaves out frames and captions, so they are added here for the trace.
    SCOPED_TRACE(Describe(l) + " border " + BorderName(d) + " radius " + std::to_string(d.radius) +
                 " shadow " + ShadowName(d) + " caption " + c.captions.text);
    ExpectSameAsWholeCanvas(dir, l);
  }
}

// Every frame, caption, title and footer of a plan lies on its canvas, and a chosen size is the
// part's size: what the bands draw never reaches past them.
void ExpectPlacedOnTheCanvas(const Layout& l) {
  // Only the plan is made and nothing is written. The output name needs just the extension, which
  // chooses the format.
  JoinRequest settings;
  settings.inputs = l.files;
  settings.outputFile = "joined." + ExtensionOf(l.output);
  settings.vertical = l.vertical;
  settings.reduced = l.reduced;
  settings.percent = l.percent;
  settings.choices = l.choices;
  const ProbeFunction probe = [](const std::string& path) { return platform::ProbePicture(path); };
  const RunPlan run = PlanRun(settings, probe, StitchReading{});
  // A refused run may have no useful plan, so the checks below stop here and show the reason.
  ASSERT_EQ(run.refusal, "");
  const FrameRoom room = RoomOf(l.choices.decorations);
  std::size_t placed = 0;
  for (const PlannedItem& item : run.plan.items) {
    if (!item.placed) continue;
    ++placed;
    const PlannedCanvas& canvas = run.plan.canvases[static_cast<std::size_t>(item.canvas)];
    // A picture's frame reaches past its own rectangle by the room on each side. A shadow drawn to
    // the left needs its columns to the right of x = 0, or the bands would be asked for pixels
    // before the row.
    EXPECT_GE(item.x - room.left, 0);
    EXPECT_GE(item.y - room.top, 0);
    EXPECT_LE(item.x + item.width + room.right, canvas.width);
    EXPECT_LE(item.y + item.height + room.bottom, canvas.height);
  }
  // Without this a plan that placed nothing would pass, as the loop above would have nothing to
  // check.
  EXPECT_GT(placed, 0U);
  for (const PlannedCaption& box : run.plan.captions.boxes) {
    const PlannedCanvas& canvas = run.plan.canvases[static_cast<std::size_t>(box.canvas)];
    EXPECT_GE(box.x, 0);
    EXPECT_GE(box.y, 0);
    EXPECT_LE(box.x + box.width, canvas.width);
    // The height of a caption is its number of lines times the common line height, the same
    // product DrawWhole uses for the rows it hands out.
    EXPECT_LE(box.y + static_cast<std::int32_t>(box.lines.size()) * run.plan.captions.lineHeight,
              canvas.height);
  }
  // A chosen size is exact for each part, not an upper bound, so the canvas must match it even
  // when the pictures need less.
  if (l.choices.size.Set()) {
    for (const PlannedCanvas& canvas : run.plan.canvases) {
      EXPECT_EQ(canvas.width, l.choices.size.width);
      EXPECT_EQ(canvas.height, l.choices.size.height);
    }
  }
}

// Frames and words with equal cells, exact sizes and justified rows, each picture many bands
// tall.
TEST_F(SmallPoisonedBands, FramesAndWordsWithCellsSizesAndJustifiedRowsDrawTheSameInEveryBand) {
  // The choices are set by plain function pointers. The lambdas below convert to them because they
  // capture nothing, so a case cannot refer to local variables of the test.
  struct Case {
    const char* what;
    const char* output;
    bool vertical;
    void (*choose)(LayoutChoices&);
  };
  const Case cases[] = {
      {"cells, caption, border, shadow, corners", "joined.png", false,
       [](LayoutChoices& c) {
         c.cell = {120, 150};
         c.wrap = 3;
         c.gap = 6;
         c.captions.text = "{name}";
         c.decorations.border = 3;
         c.decorations.radius = 12;
         c.decorations.shadow = true;
       }},
      {"filled cells, caption above, border, down", "joined.bmp", true,
       [](LayoutChoices& c) {
         c.cell = {90, 70};
         c.cellFill = true;
         c.wrap = 2;
         c.align = Align::kCentre;
         c.alongAlign = Align::kEnd;
         c.captions.text = "{stem}\\n{width}x{height}";
         c.captions.place = CaptionPlace::kAbove;
         c.decorations.border = 4;
         c.decorations.borderColour = {200, 30, 30, 255};
       }},
      {"cells of the largest, numbers, shadow", "joined.jpg", false,
       [](LayoutChoices& c) {
         c.cellAuto = true;
         c.wrap = 2;
         c.alongAlign = Align::kCentre;
         c.captions.number = true;
         c.decorations.shadow = true;
         // A negative offset puts the shadow on the left, so the pictures have to move right to
         // leave room for it.
         c.decorations.shadowX = -5;
         c.decorations.shadowBlur = 6;
       }},
      {"numbers in small cells", "joined.png", false,
       [](LayoutChoices& c) {
         c.cell = {40, 40};
         c.wrap = 4;
         c.captions.number = true;
         c.captions.size = 10;
       }},
      {"cells smaller than their frames", "joined.png", true,
       [](LayoutChoices& c) {
         // Two borders of 8 come to 16 pixels, more than either side of this cell, so the frame
         // alone is larger than the cell asked for.
         c.cell = {12, 10};
         c.decorations.border = 8;
         c.captions.text = "{index}";
       }},
      {"size, title, footer", "joined.png", false,
       [](LayoutChoices& c) {
         c.size = {400, 300};
         c.margin = 5;
         c.captions.title = "{part} of {parts}";
         c.captions.footer = "{name}\\nfooter";
       }},
      {"size covered, caption, border, shadow", "joined.png", false,
       [](LayoutChoices& c) {
         c.size = {260, 180};
         c.cellFill = true;
         c.wrap = 2;
         c.captions.text = "{name}";
         c.decorations.border = 2;
         c.decorations.shadow = true;
       }},
      {"size, title, border, corners, down", "joined.bmp", true,
       [](LayoutChoices& c) {
         c.size = {150, 500};
         c.align = Align::kEnd;
         c.alongAlign = Align::kCentre;
         c.captions.title = "{name}";
         c.decorations.border = 5;
         c.decorations.radius = 20;
       }},
      {"cells in a size, caption, numbers", "joined.jpg", false,
       [](LayoutChoices& c) {
         c.cell = {100, 100};
         c.wrap = 3;
         c.size = {330, 270};
         c.captions.text = "{index}";
         c.captions.number = true;
         c.decorations.border = 1;
       }},
      {"justified rows, caption, border", "joined.png", false,
       [](LayoutChoices& c) {
         c.justify = 500;
         c.wrap = 3;
         c.gap = 4;
         c.captions.text = "{name}";
         c.decorations.border = 3;
       }},
      {"justified column, shadow, corners, footer", "joined.bmp", true,
       [](LayoutChoices& c) {
         c.justify = 700;
         c.decorations.radius = 15;
         c.decorations.shadow = true;
         c.decorations.shadowY = 9;
         c.captions.footer = "{parts}";
       }},
      {"transparent background, corners, cells", "joined.png", false,
       [](LayoutChoices& c) {
         c.background = {0, 0, 0, 0};
         c.cell = {110, 110};
         c.wrap = 2;
         c.decorations.radius = 25;
         c.captions.text = "{name}";
       }},
      {"transparent background, corners, shadow, size", "joined.webp", false,
       [](LayoutChoices& c) {
         c.background = {20, 40, 60, 100};
         c.size = {300, 260};
         c.decorations.radius = 30;
         c.decorations.shadow = true;
       }},
      {"the longest part with a title and footer", "joined.png", true,
       [](LayoutChoices& c) {
         // Parts are cut at 400 while title, footer and borders take part of the height, so the
         // words have to be counted before the cut is decided.
         c.maxSize = 400;
         c.captions.title = "{part}/{parts}";
         c.captions.footer = "{name}";
         c.decorations.border = 2;
       }},
  };
  // One generator serves the whole table, so adding or moving a case changes the pictures of the
  // cases after it.
  std::mt19937 rng(20270105);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    test::TempDir dir;
    Layout l;
    l.output = k.output;
    l.vertical = k.vertical;
    // PNG and WebP keep alpha, so they may get inputs with alpha; the result is also what
    // LayoutRefusal is told about the output.
    const bool alpha = ExtensionOf(l.output) != "jpg" && ExtensionOf(l.output) != "bmp";
    for (int i = 0, count = 3 + pick(4); i < count; ++i) {
      const auto kind = static_cast<InputKind>(pick(alpha ? 5 : 4));
      l.files.push_back(WriteInput(dir, i, kind, 30 + pick(150), 30 + pick(200), rng));
    }
    k.choose(l.choices);
    // Unlike the random rounds, a refusal here is an error: these cases are chosen to be valid,
    // and skipping one would hide that it no longer runs. A failure ends the test, with the later
    // cases not run.
    ASSERT_EQ(LayoutRefusal(l.choices, l.vertical, 0, alpha), "");
    // Checks the plan first, so a layout that runs off its canvas is reported as such before its
    // pixels are drawn.
    ExpectPlacedOnTheCanvas(l);
    ExpectSameAsWholeCanvas(dir, l);
  }
}

TEST_F(SmallPoisonedBands, StitchedCapturesDrawTheirCropsInEveryBand) {
  test::PageContent content;
  content.height = 900;
  const test::Captures captures =
      test::Capture(test::DrawContent(content), test::DrawBar(content.width, 30, 3, 90),
                    test::DrawBar(content.width, 20, 5, 60), 260, {0, 150, 330, 520, 690});
  struct Variant {
    bool vertical;
    Align align;
    std::int32_t gap, margin;
    int percent;
    const char* output;
  };
  const Variant variants[] = {
      {true, Align::kStart, 0, 0, 100, "joined.png"},
      {true, Align::kCentre, 9, 5, 100, "joined.jpg"},
      {true, Align::kEnd, 4, 3, 61, "joined.png"},
      {false, Align::kCentre, 7, 2, 100, "joined.png"},
      {false, Align::kEnd, 0, 6, 47, "joined.jpg"},
  };
  for (const Variant& v : variants) {
    test::TempDir dir;
    Layout l;
    for (std::size_t i = 0; i < captures.shots.size(); ++i) {
      // Sideways captures for the horizontal layout: a page that scrolls right.
      const test::Image shot = v.vertical ? captures.shots[i] : captures.shots[i].Transposed();
      const std::string path = dir.file("shot" + std::to_string(i) + ".png");
      platform::WritePng(*shot.ToBitmap(), path);
      l.files.push_back(path);
    }
    // A narrower picture between them joins as it is, aligned beside the stitched run.
    std::mt19937 rng(5);
    // Goes in after the second capture, so the run of captures is interrupted. The generator
    // starts afresh for each variant, which gives the same picture each time, and index 9 gives it
    // a name apart from the shots.
    l.files.insert(l.files.begin() + 2, WriteInput(dir, 9, InputKind::kPng, 200, 120, rng));
    l.output = v.output;
    l.vertical = v.vertical;
    // Two variants, at 61 and 47 percent, scale the pictures as well as cropping them; the others
    // draw their crops at full size.
    l.reduced = v.percent != 100;
    l.percent = v.percent;
    l.choices.stitch = true;
    l.choices.align = v.align;
    l.choices.gap = v.gap;
    l.choices.margin = v.margin;
    SCOPED_TRACE(Describe(l));
    ExpectSameAsWholeCanvas(dir, l);
  }
}

// Past the pictures that stream from open files at once, the others are read ahead at their
// placed size; the part still shows each of them in place.
TEST_F(SmallPoisonedBands, MorePicturesSideBySideThanOpenFiles) {
  test::TempDir dir;
  std::mt19937 rng(11);
  Layout l;
  // Twelve pictures more than may be open at once, counted from the constant, so the test still
  // goes past the limit if that number changes.
  for (int i = 0; i < kMaxOpenDecoders + 12; ++i) {
    const auto kind = static_cast<InputKind>(i % 4);
    // Widths stay between 8 and 20. Heights run from 60 to 299 in steps of 37 that wrap at 240, so
    // neighbours end in different bands and are centred at different rows.
    l.files.push_back(WriteInput(dir, i, kind, 8 + i % 13, 60 + (i * 37) % 240, rng));
  }
  // The opaque pass has to come first: the transparent background is set in the second and not
  // taken back.
  for (const bool transparent : {false, true}) {
    l.output = transparent ? "joined.png" : "joined.jpg";
    l.reduced = true;
    l.percent = 70;
    l.choices.align = Align::kCentre;
    l.choices.gap = 3;
    if (transparent) l.choices.background = {0, 0, 0, 0};
    SCOPED_TRACE(Describe(l));
    ExpectSameAsWholeCanvas(dir, l);
  }
}

// The smallest case of a picture starting bands below its neighbour: a short picture centred
// (or at the end) beside a tall one, into an uncompressed bitmap whose pixels can be read back.
TEST_F(SmallPoisonedBands, ATallPictureBesideAShortOneKeepsEveryRowInPlace) {
  test::TempDir dir;
  std::mt19937 rng(3);
  const std::string small = WriteInput(dir, 0, InputKind::kPng, 40, 20, rng);
  const std::string tall = WriteInput(dir, 1, InputKind::kPng, 40, 400, rng);
  // The tall picture read back by itself gives the rows expected in the joined file.
  const auto expected = platform::LoadPicture(tall);
  for (const Align align : {Align::kStart, Align::kCentre, Align::kEnd}) {
    SCOPED_TRACE(AlignName(align));
    test::FakeHost host;
    host.items = {small, tall};
    host.layout.align = align;
    // Each alignment uses the same output name, so the result is loaded before the next one is
    // written.
    const JoinResult result = JoinImages(host, dir.file("joined.bmp"), false);
    ASSERT_EQ(result.filesWritten.size(), 1u);
    const auto joined = platform::LoadPicture(result.filesWritten[0]);
    // The joined height is that of the taller picture. It is checked before the loop, which reads
    // 400 rows by number.
    ASSERT_EQ(joined->Height(), 400);
    for (std::int32_t y = 0; y < 400; ++y) {
      // A row of the short picture is 40 pixels of 3 bytes, so the tall one starts at byte 120 and
      // is itself 120 bytes wide. Its rows must not move whichever way the short one is aligned.
      ASSERT_EQ(0, std::memcmp(joined->TopRow(y) + 120, expected->TopRow(y), 120)) << "row " << y;
    }
  }
}

}  // namespace
}  // namespace jx
