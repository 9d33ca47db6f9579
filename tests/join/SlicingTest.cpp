// Slicing a long strip: what counts as blank, where the cuts go, and chapters drawn here joined
// and sliced, their pieces checked against the plain join row for row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

#include "TempDir.h"
#include "join/Join.h"
#include "join/drawing/PartDrawing.h"
#include "join/drawing/SideBySide.h"
#include "join/plan/RunPlan.h"
#include "join/plan/Slicing.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/Picture.h"

namespace jx {
namespace {

// Lines of blue-green-red pixels, as a strip's bands hold them.
struct Lines {
  std::int32_t width;
  std::vector<std::vector<std::uint8_t>> rows;
  explicit Lines(std::int32_t w) : width(w) {}
  // Adds `count` lines, each pixel (x, y) coloured by `paint` (red, green, blue).
  void Add(std::int32_t count, const std::function<std::array<int, 3>(int x, int y)>& paint) {
    for (std::int32_t i = 0; i < count; ++i) {
      std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
      const auto y = static_cast<int>(rows.size());
      for (int x = 0; x < width; ++x) {
        const auto c = paint(x, y);
        row[3 * x] = static_cast<std::uint8_t>(c[2]);
        row[3 * x + 1] = static_cast<std::uint8_t>(c[1]);
        row[3 * x + 2] = static_cast<std::uint8_t>(c[0]);
      }
      rows.push_back(std::move(row));
    }
  }
  std::vector<SafeBand> Bands(std::int32_t ignore = 0) const {
    std::vector<const std::uint8_t*> pointers;
    for (const auto& row : rows) pointers.push_back(row.data());
    // Fed in uneven bands, as drawing hands them over: small ones on one thread, and large ones
    // tested in slices side by side, which must find the same.
    const auto scan = [&](std::size_t bandLines, int slots) {
      auto scanner = std::make_unique<LineScanner>(width, 3, 16, ignore, slots);
      SideBySide workers(slots - 1);
      for (std::size_t at = 0; at < pointers.size();) {
        const auto count = std::min<std::size_t>(bandLines, pointers.size() - at);
        scanner->Add(pointers.data() + at, static_cast<std::int32_t>(count), nullptr, &workers);
        at += count;
      }
      return scanner;
    };
    const auto one = scan(7, 1);
    const auto sliced = scan(173, 5);
    const auto last = static_cast<std::int32_t>(rows.size()) - 1;
    EXPECT_EQ(one->Bands(), sliced->Bands());
    for (std::int32_t from = 0; from < last; from += 37) {
      EXPECT_EQ(one->LeastDrawn(from, std::min(from + 90, last)),
                sliced->LeastDrawn(from, std::min(from + 90, last)));
    }
    return one->Bands();
  }
};

using Paint = std::function<std::array<int, 3>(int x, int y)>;
const Paint kWhite = [](int, int) { return std::array<int, 3>{255, 255, 255}; };

// Between two white gutters of 40 lines, 40 lines of something; whether a band may be cut
// there, and so whether the gutters join into one band of 120 lines.
struct MiddleCase {
  const char* name;
  Paint middle;
  bool blank;
};

TEST(LineScanner, TellsBlankFromWhatOnlyLooksSmooth) {
  std::mt19937 rng(7);
  const MiddleCase cases[] = {
      {"white", kWhite, true},
      {"JPEG noise within the tolerance",
       [&](int, int) {
         const int n = static_cast<int>(rng() % 21) - 10;
         return std::array<int, 3>{245 + n / 2, 245 + n / 2, 245 + n / 2};
       },
       true},
      {"a lone outlier in a wide line",
       [](int x, int y) {
         return x == 300 + y ? std::array<int, 3>{0, 0, 0} : std::array<int, 3>{255, 255, 255};
       },
       true},
      {"a soft gradient",
       [](int x, int) {
         return std::array<int, 3>{255 - x / 20, 255, 255};
       },
       false},
      {"fine grain",
       [&](int, int) {
         const int n = static_cast<int>(rng() % 41) - 20;
         return std::array<int, 3>{230 + n, 230 + n, 230 + n};
       },
       false},
      {"red on green of the same grey",
       [](int x, int) {
         return x > 400 && x < 600 ? std::array<int, 3>{255, 40, 40}
                                   : std::array<int, 3>{0, 128, 20};
       },
       false},
      {"pale lettering, softly edged",
       [](int x, int) {
         const int d = std::abs((x % 40) - 20);  // strokes fading to the paper
         const int v = d < 4 ? 220 + 8 * d : 255;
         return std::array<int, 3>{v, v, v};
       },
       false},
  };
  for (const MiddleCase& c : cases) {
    Lines lines(1024);
    lines.Add(40, kWhite);
    Lines middle(1024);
    middle.Add(40, c.middle);
    for (auto& row : middle.rows) lines.rows.push_back(row);
    lines.Add(40, kWhite);
    const std::vector<SafeBand> bands = lines.Bands();
    if (c.blank) {
      ASSERT_EQ(bands.size(), 1u) << c.name;
      EXPECT_EQ(bands[0].start, 0) << c.name;
      EXPECT_EQ(bands[0].end, 120) << c.name;
    } else {
      ASSERT_EQ(bands.size(), 2u) << c.name;
      EXPECT_EQ(bands[0].end, 40) << c.name;
      EXPECT_EQ(bands[1].start, 80) << c.name;
    }
  }
}

TEST(LineScanner, NeedsTwentyFourLinesOfOneColourAndLeavesOutWhatNeverChanges) {
  // Two lines of one lettering block 12 lines apart: no band between them.
  Lines lettering(300);
  const Paint text = [](int x, int) {
    return x % 9 < 3 ? std::array<int, 3>{0, 0, 0} : std::array<int, 3>{255, 255, 255};
  };
  lettering.Add(30, kWhite);
  lettering.Add(10, text);
  lettering.Add(12, kWhite);
  lettering.Add(10, text);
  lettering.Add(30, kWhite);
  const auto bands = lettering.Bands();
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[0], (SafeBand{0, 30, bands[0].colour}));
  EXPECT_EQ(bands[1].start, 62);

  // White then black: two bands, each of its colour, not one.
  Lines gutters(200);
  gutters.Add(30, kWhite);
  gutters.Add(30, [](int, int) { return std::array<int, 3>{0, 0, 0}; });
  ASSERT_EQ(gutters.Bands().size(), 2u);

  // A frame line 2 pixels wide down the whole strip, and a scrollbar at the side: the gutters
  // between panels are still blank. The same frame only along part of the strip is drawing.
  for (const bool whole : {true, false}) {
    Lines framed(300);
    const Paint panel = [](int x, int y) {
      const int v = (x * 7 + y * 3) % 200;
      return std::array<int, 3>{v, 255 - v, v / 2};
    };
    const auto frame = [&](const Paint& inside) -> Paint {
      return [=](int x, int y) {
        if (x == 10 || x == 11) {
          return whole || y >= 100 ? std::array<int, 3>{0, 0, 0} : inside(x, y);
        }
        return inside(x, y);
      };
    };
    framed.Add(100, frame(panel));
    framed.Add(50, frame(kWhite));
    framed.Add(100, frame(panel));
    const auto found = framed.Bands();
    ASSERT_EQ(found.size(), whole ? 1u : 0u);
    if (whole) {
      EXPECT_EQ(found[0], (SafeBand{100, 150, found[0].colour}));
    }
  }

  // A margin left out: a border drawn only at the sides does not hinder.
  Lines bordered(300);
  bordered.Add(60, [](int x, int y) {
    return x < 8 && y % 3 == 0 ? std::array<int, 3>{0, 0, 0} : std::array<int, 3>{255, 255, 255};
  });
  EXPECT_TRUE(bordered.Bands(0).empty());
  EXPECT_EQ(bordered.Bands(8).size(), 1u);
}

TEST(LineScanner, TellsTransparencyApartInLinesThatKeepIt) {
  // Blue-green-red-alpha lines: white paper, then white of another transparency (drawn), or
  // nearly the same (blank), then paper again; on one thread and side by side.
  for (const auto& [alpha, blank] : {std::pair{0, false}, std::pair{250, true}}) {
    std::vector<std::vector<std::uint8_t>> rows;
    for (int y = 0; y < 120; ++y) {
      std::vector<std::uint8_t> row(500 * 4, 255);
      if (y >= 40 && y < 80) {
        for (int x = 100; x < 400; ++x) row[4 * x + 3] = static_cast<std::uint8_t>(alpha);
      }
      rows.push_back(std::move(row));
    }
    std::vector<const std::uint8_t*> pointers;
    for (const auto& row : rows) pointers.push_back(row.data());
    for (const int slots : {1, 3}) {
      LineScanner scanner(500, 4, 16, 0, slots);
      SideBySide workers(slots - 1);
      scanner.Add(pointers.data(), 120, nullptr, &workers);
      const auto bands = scanner.Bands();
      ASSERT_EQ(bands.size(), blank ? 1u : 2u) << alpha << " " << slots;
      if (!blank) {
        EXPECT_EQ(bands[0].end, 40);
        EXPECT_EQ(bands[1].start, 80);
        EXPECT_EQ(bands[0].colour.c[3], 255);
      }
    }
  }
}

TEST(ChooseCuts, NearestBandWithinAQuarterThenWiderThenForced) {
  const auto none = [](std::int32_t a, std::int32_t b) { return a + (b - a) / 2; };
  const auto band = [](std::int32_t start, std::int32_t lines) {
    return SafeBand{start, start + lines, {}};
  };
  // Nearest to 1000 within 750 .. 1250; a tie goes to the wider band.
  {
    const auto cuts =
        ChooseCuts(2000, 1000, 0, {band(760, 30), band(1090, 30), band(870, 60)}, none);
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].line, 900);
    const auto tie = ChooseCuts(2000, 1000, 0, {band(888, 24), band(1076, 48)}, none);
    ASSERT_EQ(tie.size(), 1u);
    EXPECT_EQ(tie[0].line, 1100);
  }
  // No band within reach: the nearest within the longest piece, never past it.
  {
    const auto cuts = ChooseCuts(3000, 1000, 1600, {band(1500, 30), band(1700, 30)}, none);
    ASSERT_FALSE(cuts.empty());
    EXPECT_EQ(cuts[0].line, 1515);
    EXPECT_TRUE(cuts[0].band);
  }
  // No band at all, with a format's own limit: forced cuts near the length asked for, every
  // piece within the limit, over a strip of any length.
  for (const std::int32_t limit : {65500, 16383}) {
    const std::int32_t lines = 1000000;
    const auto cuts = ChooseCuts(lines, 70000, limit, {}, none);
    std::int32_t from = 0;
    for (const SliceCut& cut : cuts) {
      EXPECT_FALSE(cut.band);
      EXPECT_GT(cut.line - from, 0);
      EXPECT_LE(cut.line - from, limit);
      from = cut.line;
    }
    EXPECT_LE(lines - from, limit);
  }
  // A short tail joins the piece before; one that stays long enough keeps its own.
  EXPECT_TRUE(ChooseCuts(1280, 1000, 0, {band(990, 30)}, none).empty());
  const auto kept = ChooseCuts(1400, 1000, 0, {band(985, 30)}, none);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].line, 1000);
  // ... but never past the longest piece: then the tail stays short.
  EXPECT_EQ(ChooseCuts(1280, 1000, 1100, {band(985, 30)}, none).size(), 1u);
  // The last line always belongs to a piece.
  const auto lastLine = ChooseCuts(5001, 1000, 0, {}, none);
  EXPECT_LT(lastLine.back().line, 5001);
}

// A chapter drawn here: pages of one width (or several, with fit), their rows painted.
using PagePaint = std::function<void(std::uint8_t* row, std::int32_t width, std::int32_t y)>;

std::unique_ptr<platform::Bitmap> Page(std::int32_t w, std::int32_t h, const PagePaint& paint) {
  auto b = platform::Bitmap::CreateDib(w, h, 24);
  for (std::int32_t y = 0; y < h; ++y) paint(b->TopRow(y), w, y);
  return b;
}

void Set(std::uint8_t* row, std::int32_t x0, std::int32_t x1, int v) {
  for (std::int32_t x = x0; x < x1; ++x)
    row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<std::uint8_t>(v);
}

// Panels of noisy drawing between gutters of `paper`; lettering in some gutters, and a balloon
// with two lines of text across the page's bottom edge (and so the next page's top).
PagePaint Comic(int paper, int page, bool balloons) {
  return [=](std::uint8_t* row, std::int32_t w, std::int32_t y) {
    Set(row, 0, w, paper);
    const std::int32_t in = y % 1000;
    if (in >= 100 && in < 800) {
      for (std::int32_t x = 20; x < w - 20; ++x) {
        row[3 * x] = static_cast<std::uint8_t>((x * 13 + y * 7 + page) % 256);
        row[3 * x + 1] = static_cast<std::uint8_t>((x ^ y) % 256);
        row[3 * x + 2] = static_cast<std::uint8_t>((y * 3) % 256);
      }
    }
    // Lettering in the gutter: lines 10 rows tall, 12 apart.
    if (in >= 830 && in < 884 && (in - 830) % 22 < 10) {
      for (std::int32_t x = 60; x < w - 60; x += 11) Set(row, x, x + 4, 255 - paper);
    }
    // A balloon across the page boundary: the last 150 and first 150 rows of pages.
    const std::int32_t h = 3000;
    if (balloons && (y >= h - 150 || y < 150)) {
      Set(row, 100, w - 100, 255);
      if ((y + 6) % 20 < 8) {
        for (std::int32_t x = 120; x < w - 120; x += 9) Set(row, x, x + 3, 0);
      }
    }
  };
}

struct CountingEvents : JoinEvents {
  int forced = 0;
  int failed = 0;
  void CutForced(const std::string&, std::int32_t) override { ++forced; }
  void Failed(const Diagnostic&) override { ++failed; }
};

struct Chapter {
  const char* name;
  std::vector<std::int32_t> widths;  // one a page
  std::function<PagePaint(int page)> paint;
  std::int32_t slice;
  bool fit = false;
  bool bandsEverywhere = true;  // a band lies within reach of every cut
};

// The rows of a picture file, top-down.
std::vector<std::vector<std::uint8_t>> RowsOf(const std::string& path) {
  const auto picture = platform::LoadPicture(path);
  std::vector<std::vector<std::uint8_t>> rows;
  for (std::int32_t y = 0; y < picture->Height(); ++y) {
    const std::uint8_t* row = picture->TopRow(y);
    rows.emplace_back(row, row + 3 * static_cast<std::size_t>(picture->Width()));
  }
  return rows;
}

TEST(Slicing, ChaptersDrawnHereAreCutInBlankBandsAndStackToThePlainJoin) {
  SetBandBytes(20000);  // pictures span many bands, and cuts fall inside bands
  SetBandPoison(true);
  const Chapter chapters[] = {
      {"white gutters", std::vector<std::int32_t>(8, 320),
       [](int p) { return Comic(255, p, false); }, 2500},
      {"black gutters", std::vector<std::int32_t>(8, 320), [](int p) { return Comic(0, p, false); },
       2500},
      {"balloons across pages", std::vector<std::int32_t>(8, 320),
       [](int p) { return Comic(255, p, true); }, 3000},
      {"mixed widths of black gutters padded with the light background",
       {320, 240, 400, 320, 160, 320, 320, 280},
       [](int p) { return Comic(0, p, false); },
       2500},
      {"mixed widths fitted",
       {320, 240, 400, 320, 160, 320, 320, 280},
       [](int p) { return Comic(255, p, false); },
       2500,
       true},
      {"a long painting without gutters", std::vector<std::int32_t>(6, 200),
       [](int p) -> PagePaint {
         return [p](std::uint8_t* row, std::int32_t w, std::int32_t y) {
           for (std::int32_t x = 0; x < w; ++x) {
             row[3 * x] = static_cast<std::uint8_t>(x * 5 + y);
             row[3 * x + 1] = static_cast<std::uint8_t>(y / 7 + x + p * 40);
             row[3 * x + 2] = static_cast<std::uint8_t>((x * y) % 251);
           }
         };
       },
       2000, false, false},
  };
  for (const Chapter& chapter : chapters) {
    SCOPED_TRACE(chapter.name);
    test::TempDir dir;
    JoinRequest request;
    for (std::size_t p = 0; p < chapter.widths.size(); ++p) {
      const std::string path = dir.file("page" + std::to_string(p) + ".png");
      const std::int32_t h = chapter.fit ? chapter.widths[p] * 3000 / 320 : 3000;
      platform::WritePng(*Page(chapter.widths[p], h, chapter.paint(static_cast<int>(p))), path);
      request.inputs.push_back(path);
    }
    request.vertical = true;
    if (chapter.fit) request.choices.fit = FitMode::kLargest;
    request.outputFile = dir.file("plain.png");
    CountingEvents plainEvents;
    const JoinResult plain = Join(request, plainEvents, {});
    ASSERT_EQ(plain.filesWritten.size(), 1u);
    const auto whole = RowsOf(plain.filesWritten[0]);

    request.choices.slice = chapter.slice;
    request.outputFile = dir.file("joined.png");
    CountingEvents events;
    const JoinResult sliced = Join(request, events, {});
    EXPECT_EQ(events.failed, 0);
    ASSERT_GT(sliced.filesWritten.size(), 1u);
    EXPECT_EQ(events.forced > 0, !chapter.bandsEverywhere);

    // The names sort, the pieces stack to the plain join, and each cut is blank around it.
    std::vector<std::vector<std::uint8_t>> stacked;
    std::vector<std::int32_t> heights;
    const std::size_t count = sliced.filesWritten.size();
    for (std::size_t k = 0; k < count; ++k) {
      const std::string number = (k + 1 < 10 && count >= 10 ? "0" : "") + std::to_string(k + 1);
      EXPECT_EQ(sliced.filesWritten[k], dir.file("joined-" + number + ".png"));
      const auto rows = RowsOf(sliced.filesWritten[k]);
      heights.push_back(static_cast<std::int32_t>(rows.size()));
      stacked.insert(stacked.end(), rows.begin(), rows.end());
    }
    ASSERT_EQ(stacked.size(), whole.size());
    EXPECT_TRUE(stacked == whole);
    std::int32_t at = 0;
    for (std::size_t k = 0; k + 1 < count; ++k) {
      at += heights[k];
      if (chapter.bandsEverywhere) {
        EXPECT_GE(heights[k], chapter.slice * 3 / 4);
        EXPECT_LE(heights[k], chapter.slice * 5 / 4);
        // 12 rows either side of the cut are all one colour.
        const std::uint8_t* colour = whole[static_cast<std::size_t>(at)].data();
        for (std::int32_t y = at - 12; y < at + 12; ++y) {
          const auto& row = whole[static_cast<std::size_t>(y)];
          for (std::size_t i = 0; i < row.size(); i += 3) {
            // The background beside a narrower page.
            if (row[i] == 240 && row[i + 1] == 240 && row[i + 2] == 240) continue;
            for (std::size_t c = 0; c < 3; ++c) {
              ASSERT_LE(std::abs(int{row[i + c]} - int{colour[c]}), 16)
                  << "cut at " << at << " row " << y;
            }
          }
        }
      } else {
        EXPECT_LE(heights[k], chapter.slice * 5 / 4);
      }
    }
    EXPECT_GE(heights.back(), chapter.slice * 3 / 10);
  }
  SetBandBytes(0);
  SetBandPoison(false);
}

TEST(Slicing, NoPieceIsTallerThanItsFormatHolds) {
  // A WebP holds 16383 rows: a painting of 40000 rows without a band, sliced at 30000, is cut
  // by force into pieces it holds.
  test::TempDir dir;
  JoinRequest request;
  for (int p = 0; p < 4; ++p) {
    const std::string path = dir.file("p" + std::to_string(p) + ".png");
    platform::WritePng(*Page(16, 10000,
                             [p](std::uint8_t* row, std::int32_t w, std::int32_t y) {
                               for (std::int32_t x = 0; x < w; ++x) {
                                 row[3 * x] = static_cast<std::uint8_t>(x * 9 + y + p);
                                 row[3 * x + 1] = static_cast<std::uint8_t>(y / 3);
                                 row[3 * x + 2] = static_cast<std::uint8_t>(x * y);
                               }
                             }),
                       path);
    request.inputs.push_back(path);
  }
  request.vertical = true;
  request.choices.slice = 30000;
  request.outputFile = dir.file("joined.webp");
  FilePictureSource source;
  StitchReading reading;
  reading.pictures = &source;
  const RunPlan run = PlanRun(
      request, [&](const std::string& path) { return source.Probe(path); }, reading);
  ASSERT_TRUE(run.refusal.empty()) << run.refusal;
  ASSERT_GE(run.files.size(), 3u);
  std::int32_t total = 0;
  for (const PlannedFile& file : run.files) {
    EXPECT_LE(file.height, 16383);
    EXPECT_EQ(file.from, total);
    total += file.height;
  }
  EXPECT_EQ(total, 40000);
  for (const PlannedCut& cut : run.cuts) EXPECT_FALSE(cut.cut.band);
  // --max-size bounds the pieces too.
  request.choices.maxSize = 9000;
  const RunPlan bounded = PlanRun(
      request, [&](const std::string& path) { return source.Probe(path); }, reading);
  for (const PlannedFile& file : bounded.files) EXPECT_LE(file.height, 9000);
}

// The same chapters turned sideways: a page's rows become its columns, and the pages are joined
// left to right.
std::unique_ptr<platform::Bitmap> Turned(const platform::Bitmap& page) {
  auto b = platform::Bitmap::CreateDib(page.Height(), page.Width(), 24);
  for (std::int32_t y = 0; y < page.Width(); ++y) {
    std::uint8_t* row = b->TopRow(y);
    for (std::int32_t x = 0; x < page.Height(); ++x) {
      std::copy_n(page.TopRow(x) + 3 * static_cast<std::size_t>(y), 3,
                  row + 3 * static_cast<std::size_t>(x));
    }
  }
  return b;
}

TEST(ColumnScanner, TellsBlankColumnsAndLeavesOutRowsThatNeverChange) {
  // 40 white columns, 40 of something, 40 white; rows 0 and 1 a frame line along the strip.
  struct Case {
    const char* name;
    std::function<int(int x, int y)> middle;  // grey level
    bool blank;
  };
  const Case cases[] = {
      {"white", [](int, int) { return 255; }, true},
      {"noise within the tolerance", [](int x, int y) { return 245 + (x * 7 + y * 3) % 9; }, true},
      {"a gradient down the column", [](int, int y) { return 255 - y / 4; }, false},
      {"lettering", [](int, int y) { return y % 9 < 3 ? 0 : 255; }, false},
  };
  for (const Case& c : cases) {
    const std::int32_t w = 120, h = 200;
    std::vector<std::vector<std::uint8_t>> rows(h, std::vector<std::uint8_t>(3 * w));
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        const int v = y < 2 ? 0 : x >= 40 && x < 80 ? c.middle(x, y) : 255;
        std::fill_n(rows[y].data() + 3 * x, 3, static_cast<std::uint8_t>(v));
      }
    }
    ColumnScanner scanner(w, h, 3, 16, 0);
    std::vector<const std::uint8_t*> pointers;
    for (const auto& row : rows) pointers.push_back(row.data());
    for (std::int32_t at = 0; at < h; at += 7) {
      scanner.Add(pointers.data() + at, at, std::min(7, h - at));
    }
    const auto bands = scanner.Bands();
    if (c.blank) {
      ASSERT_EQ(bands.size(), 1u) << c.name;
      EXPECT_EQ(bands[0], (SafeBand{0, 120, bands[0].colour})) << c.name;
    } else {
      ASSERT_EQ(bands.size(), 2u) << c.name;
      EXPECT_EQ(bands[0].end, 40) << c.name;
      EXPECT_EQ(bands[1].start, 80) << c.name;
    }
  }
}

TEST(ColumnScanner, LeavesOutItsMarginsAndTheBackgroundBelowAShorterPicture) {
  // White, with a dotted border along the top 8 rows and grey drawn below row 60 in columns
  // 50 .. 99, where only rows 0 .. 59 are a picture's.
  const std::int32_t w = 100, h = 100;
  std::vector<std::vector<std::uint8_t>> rows(h, std::vector<std::uint8_t>(3 * w, 255));
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const bool border = y < 8 && (x + y) % 3 == 0;
      const bool below = y >= 60 && x >= 50;
      if (border || below)
        std::fill_n(rows[y].data() + 3 * x, 3, static_cast<std::uint8_t>(below ? 128 : 0));
    }
  }
  std::vector<const std::uint8_t*> pointers;
  for (const auto& row : rows) pointers.push_back(row.data());
  for (const bool spans : {false, true}) {
    for (const std::int32_t ignore : {0, 8}) {
      ColumnScanner scanner(w, h, 3, 16, ignore);
      if (spans) {
        // Two pictures stacked there, as grid rows stack.
        for (std::int32_t x = 50; x < w; ++x) scanner.TestRows(x, {0, 30});
        for (std::int32_t x = 50; x < w; ++x) scanner.TestRows(x, {30, 60});
      }
      scanner.Add(pointers.data(), 0, h);
      const auto bands = scanner.Bands();
      SCOPED_TRACE(testing::Message() << "spans " << spans << " ignore " << ignore);
      if (ignore == 0) {
        EXPECT_TRUE(bands.empty());
      } else if (!spans) {
        ASSERT_EQ(bands.size(), 1u);
        EXPECT_EQ(bands[0], (SafeBand{0, 50, bands[0].colour}));
      } else {
        ASSERT_EQ(bands.size(), 1u);
        EXPECT_EQ(bands[0], (SafeBand{0, 100, bands[0].colour}));
      }
    }
  }
  // Drawing in the upper of two stacked pictures counts, not only in the last one given.
  for (std::int32_t y = 15; y < 20; ++y) std::fill_n(rows[y].data() + 3 * 70, 3, std::uint8_t{0});
  ColumnScanner stacked(w, h, 3, 16, 8);
  for (std::int32_t x = 50; x < w; ++x) stacked.TestRows(x, {0, 30});
  for (std::int32_t x = 50; x < w; ++x) stacked.TestRows(x, {30, 60});
  stacked.Add(pointers.data(), 0, h);
  const auto bands = stacked.Bands();
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[0], (SafeBand{0, 70, bands[0].colour}));
  EXPECT_EQ(bands[1], (SafeBand{71, 100, bands[1].colour}));
}

TEST(Slicing, SidewaysChaptersAreCutInBlankBandsAndLieSideBySideAsThePlainJoin) {
  SetBandBytes(20000);
  SetBandPoison(true);
  const Chapter chapters[] = {
      {"white gutters", std::vector<std::int32_t>(8, 320),
       [](int p) { return Comic(255, p, false); }, 2500},
      {"black gutters", std::vector<std::int32_t>(8, 320), [](int p) { return Comic(0, p, false); },
       2500},
      {"balloons across pages", std::vector<std::int32_t>(8, 320),
       [](int p) { return Comic(255, p, true); }, 3000},
      {"mixed heights of black gutters padded with the light background",
       {320, 240, 400, 320, 160, 320, 320, 280},
       [](int p) { return Comic(0, p, false); },
       2500},
      {"mixed heights fitted",
       {320, 240, 400, 320, 160, 320, 320, 280},
       [](int p) { return Comic(255, p, false); },
       2500,
       true},
      {"a long painting without gutters", std::vector<std::int32_t>(6, 200),
       [](int p) -> PagePaint {
         return [p](std::uint8_t* row, std::int32_t w, std::int32_t y) {
           for (std::int32_t x = 0; x < w; ++x) {
             row[3 * x] = static_cast<std::uint8_t>(x * 5 + y);
             row[3 * x + 1] = static_cast<std::uint8_t>(y / 7 + x + p * 40);
             row[3 * x + 2] = static_cast<std::uint8_t>((x * y) % 251);
           }
         };
       },
       2000, false, false},
  };
  for (const Chapter& chapter : chapters) {
    SCOPED_TRACE(chapter.name);
    test::TempDir dir;
    JoinRequest request;
    for (std::size_t p = 0; p < chapter.widths.size(); ++p) {
      const std::string path = dir.file("page" + std::to_string(p) + ".png");
      const std::int32_t h = chapter.fit ? chapter.widths[p] * 3000 / 320 : 3000;
      platform::WritePng(*Turned(*Page(chapter.widths[p], h, chapter.paint(static_cast<int>(p)))),
                         path);
      request.inputs.push_back(path);
    }
    request.vertical = false;
    if (chapter.fit) request.choices.fit = FitMode::kLargest;
    request.choices.maxSize = 100000;  // the plain join in one file
    request.outputFile = dir.file("plain.png");
    CountingEvents plainEvents;
    const JoinResult plain = Join(request, plainEvents, {});
    ASSERT_EQ(plain.filesWritten.size(), 1u);
    const auto whole = RowsOf(plain.filesWritten[0]);

    request.choices.slice = chapter.slice;
    request.outputFile = dir.file("joined.png");
    CountingEvents events;
    const JoinResult sliced = Join(request, events, {});
    EXPECT_EQ(events.failed, 0);
    ASSERT_GT(sliced.filesWritten.size(), 1u);
    EXPECT_EQ(events.forced > 0, !chapter.bandsEverywhere);

    // The names sort, the pieces side by side are the plain join, each cut is blank around it.
    std::vector<std::vector<std::uint8_t>> joined(whole.size());
    std::vector<std::int32_t> widths;
    const std::size_t count = sliced.filesWritten.size();
    for (std::size_t k = 0; k < count; ++k) {
      const std::string number = (k + 1 < 10 && count >= 10 ? "0" : "") + std::to_string(k + 1);
      EXPECT_EQ(sliced.filesWritten[k], dir.file("joined-" + number + ".png"));
      const auto rows = RowsOf(sliced.filesWritten[k]);
      ASSERT_EQ(rows.size(), whole.size());
      widths.push_back(static_cast<std::int32_t>(rows[0].size() / 3));
      for (std::size_t y = 0; y < rows.size(); ++y) {
        joined[y].insert(joined[y].end(), rows[y].begin(), rows[y].end());
      }
    }
    EXPECT_TRUE(joined == whole);
    const auto background = [](const std::uint8_t* p) {
      return p[0] == 240 && p[1] == 240 && p[2] == 240;  // below a shorter page
    };
    std::int32_t at = 0;
    for (std::size_t k = 0; k + 1 < count; ++k) {
      at += widths[k];
      EXPECT_LE(widths[k], chapter.slice * 5 / 4);
      if (!chapter.bandsEverywhere) continue;
      EXPECT_GE(widths[k], chapter.slice * 3 / 4);
      // 12 columns either side of the cut are all one colour.
      const std::uint8_t* colour = nullptr;
      for (const auto& row : whole) {
        const std::uint8_t* p = row.data() + 3 * static_cast<std::size_t>(at);
        if (!background(p)) {
          colour = p;
          break;
        }
      }
      ASSERT_NE(colour, nullptr);
      for (const auto& row : whole) {
        for (std::int32_t x = at - 12; x < at + 12; ++x) {
          const std::uint8_t* p = row.data() + 3 * static_cast<std::size_t>(x);
          if (background(p)) continue;
          for (std::size_t c = 0; c < 3; ++c) {
            ASSERT_LE(std::abs(int{p[c]} - int{colour[c]}), 16)
                << "cut at " << at << " column " << x;
          }
        }
      }
    }
    EXPECT_GE(widths.back(), chapter.slice * 3 / 10);
  }
  SetBandBytes(0);
  SetBandPoison(false);
}

TEST(Slicing, SidewaysPiecesOfFormatsThatHoldThemWholeLieSideBySideAsThePlainJoin) {
  SetBandBytes(20000);
  test::TempDir dir;
  JoinRequest request;
  for (int p = 0; p < 4; ++p) {
    const std::string path = dir.file("page" + std::to_string(p) + ".png");
    platform::WritePng(*Turned(*Page(160, 3000, Comic(255, p, false))), path);
    request.inputs.push_back(path);
  }
  request.lossless = true;
  // A GIF's colours are chosen for each file, so its pieces only add up in size.
  const std::pair<const char*, bool> formats[] = {{".webp", true}, {".gif", false}};
  for (const auto& [ext, exact] : formats) {
    SCOPED_TRACE(ext);
    request.choices.slice = 0;
    request.outputFile = dir.file(std::string("plain") + ext);
    CountingEvents plainEvents;
    const JoinResult plain = Join(request, plainEvents, {});
    ASSERT_EQ(plain.filesWritten.size(), 1u);
    const auto whole = RowsOf(plain.filesWritten[0]);
    request.choices.slice = 2500;
    request.outputFile = dir.file(std::string("joined") + ext);
    CountingEvents events;
    const JoinResult sliced = Join(request, events, {});
    EXPECT_EQ(events.failed, 0);
    ASSERT_GT(sliced.filesWritten.size(), 2u);
    std::vector<std::vector<std::uint8_t>> joined(whole.size());
    for (const std::string& piece : sliced.filesWritten) {
      const auto rows = RowsOf(piece);
      ASSERT_EQ(rows.size(), whole.size());
      for (std::size_t y = 0; y < rows.size(); ++y) {
        joined[y].insert(joined[y].end(), rows[y].begin(), rows[y].end());
      }
    }
    if (exact) {
      EXPECT_TRUE(joined == whole);
    } else {
      for (std::size_t y = 0; y < whole.size(); ++y) ASSERT_EQ(joined[y].size(), whole[y].size());
    }
  }
  SetBandBytes(0);
}

TEST(Slicing, ASidewaysPieceThatCannotBeWrittenLeavesTheOthersWritten) {
  test::TempDir dir;
  JoinRequest request;
  for (int p = 0; p < 4; ++p) {
    const std::string path = dir.file("page" + std::to_string(p) + ".png");
    platform::WritePng(*Turned(*Page(100, 1000, Comic(255, p, false))), path);
    request.inputs.push_back(path);
  }
  request.choices.slice = 1000;
  request.outputFile = dir.file("joined.png");
  // A folder where the second piece would go.
  std::filesystem::create_directory(dir.file("joined-2.png"));
  CountingEvents events;
  const JoinResult sliced = Join(request, events, {});
  EXPECT_EQ(sliced.writeFailures, 1);
  EXPECT_EQ(events.failed, 1);
  ASSERT_EQ(sliced.filesWritten.size(), 3u);
  for (const char* name : {"joined-1.png", "joined-3.png", "joined-4.png"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.file(name))) << name;
  }
}

TEST(Slicing, NoSidewaysPieceIsWiderThanAHorizontalStripOrItsFormatHolds) {
  // A painting 40000 columns long without a band, sliced at 30000: forced cuts within 16383
  // columns whatever the format, and within --max-size.
  test::TempDir dir;
  JoinRequest request;
  for (int p = 0; p < 4; ++p) {
    const std::string path = dir.file("p" + std::to_string(p) + ".png");
    platform::WritePng(*Turned(*Page(16, 10000,
                                     [p](std::uint8_t* row, std::int32_t w, std::int32_t y) {
                                       for (std::int32_t x = 0; x < w; ++x) {
                                         row[3 * x] = static_cast<std::uint8_t>(x * 9 + y + p);
                                         row[3 * x + 1] = static_cast<std::uint8_t>(y / 3);
                                         row[3 * x + 2] = static_cast<std::uint8_t>(x * y);
                                       }
                                     })),
                       path);
    request.inputs.push_back(path);
  }
  request.choices.slice = 30000;
  FilePictureSource source;
  StitchReading reading;
  reading.pictures = &source;
  for (const char* name : {"joined.png", "joined.webp"}) {
    SCOPED_TRACE(name);
    request.outputFile = dir.file(name);
    request.choices.maxSize = 0;
    const RunPlan run = PlanRun(
        request, [&](const std::string& path) { return source.Probe(path); }, reading);
    ASSERT_TRUE(run.refusal.empty()) << run.refusal;
    ASSERT_GE(run.files.size(), 3u);
    std::int32_t total = 0;
    for (const PlannedFile& file : run.files) {
      EXPECT_LE(file.width, 16383);
      EXPECT_EQ(file.height, 16);
      EXPECT_EQ(file.from, total);
      total += file.width;
    }
    EXPECT_EQ(total, 40000);
    for (const PlannedCut& cut : run.cuts) EXPECT_FALSE(cut.cut.band);
    request.choices.maxSize = 9000;
    const RunPlan bounded = PlanRun(
        request, [&](const std::string& path) { return source.Probe(path); }, reading);
    for (const PlannedFile& file : bounded.files) EXPECT_LE(file.width, 9000);
  }
}

}  // namespace
}  // namespace jx
