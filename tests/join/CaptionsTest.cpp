// Captions: their templates, the list file's own captions, and their boxes in the layout.
#include "join/plan/Captions.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "imaging/text/TextLine.h"
#include "join/options/OptionTable.h"
#include "join/plan/JoinPlan.h"

namespace jx {
namespace {

TEST(CaptionsTest, FillsTemplatesAndRefusesUnknownFields) {
  // The path has two dots so that {stem} shows which one counts: only the last extension goes,
  // leaving "beach.day". The index 7 appears in the filled text as it stands, with nothing added.
  const CaptionFacts facts{"/photos/2026/beach.day.jpg", 7, 640, 480};
  struct Case {
    const char* text;
    const char* filled;
  };
  // The third template holds a backslash and an n as two separate characters, and filling turns
  // the pair into a real line break. Each template must also be accepted by TemplateRefusal, which
  // answers with an empty string when it has no objection.
  const Case cases[] = {
      {"{name}", "beach.day.jpg"},
      {"{stem} ({width}x{height})", "beach.day (640x480)"},
      {"#{index}\\n{name}", "#7\nbeach.day.jpg"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TemplateRefusal(c.text), "");
    EXPECT_EQ(FillTemplate(c.text, facts), c.filled);
  }
  EXPECT_NE(TemplateRefusal("{name} {size}").find("{size}"), std::string::npos);
  EXPECT_NE(TemplateRefusal("{name"), "");
  // The command line refuses it before anything is read, naming the field.
  options::RunOptions run;
  const options::Option* caption = options::FindOption(options::TheOptions(), "--caption");
  ASSERT_NE(caption, nullptr);
  // ReadValue returns the refusal as text, and an accepted value is stored in `run`. The option's
  // name and the misspelt field are both looked for, so that the message tells the user where to
  // correct it.
  const std::string refusal = options::ReadValue(*caption, "--caption", "{nmae}", run);
  EXPECT_NE(refusal.find("--caption"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("{nmae}"), std::string::npos) << refusal;
  EXPECT_EQ(options::ReadValue(*caption, "--caption", "{stem}", run), "");
  EXPECT_EQ(run.layout.captions.text, "{stem}");
}

TEST(CaptionsTest, DatesComeFromTheFileWhenThereIsNoExif) {
  const test::TempDir dir;
  const std::string path = dir.file("a.png");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // PictureDate opens the path.
  std::ofstream(path) << "not a picture";
  const std::string date = PictureDate(path);
  // The form is "2021-06-15 08:30", 16 characters with a dash at index 4 and a colon at index 13.
  // This is an ASSERT because the next checks index into the string.
  ASSERT_EQ(date.size(), 16u) << date;
  EXPECT_EQ(date[4], '-');
  EXPECT_EQ(date[13], ':');
  EXPECT_EQ(PictureDate(dir.file("missing.png")), "");
}

// A TIFF structure whose Exif directory holds DateTimeOriginal (or, `inFirst`, whose first
// directory holds DateTime), its first directory `gap` bytes after the header.
std::string TiffWithDate(const std::string& date, bool bigEndian, bool inFirst,
                         std::size_t gap = 0) {
  std::string tiff;
  const auto u16 = [&](unsigned v) {
    // Splits a 16-bit value into low byte `a` and high byte `b`. The file order depends on the
    // mark at the head of the TIFF: 42 is written 00 2A after "MM" and 2A 00 after "II".
    const char a = static_cast<char>(v & 0xFF), b = static_cast<char>(v >> 8);
    tiff += bigEndian ? std::string{b, a} : std::string{a, b};
  };
  const auto u32 = [&](std::size_t v) {
    // The comma operator runs its left side first, so the halves are appended in the written
    // order: high half first for big-endian, low half first for little-endian.
    bigEndian ? (u16(static_cast<unsigned>(v >> 16)), u16(v & 0xFFFF))
              : (u16(v & 0xFFFF), u16(static_cast<unsigned>(v >> 16)));
  };
  tiff += bigEndian ? "MM" : "II";
  u16(42);
  // Offsets in a TIFF count from its first byte, and the header takes 8. A directory of one entry
  // takes 18 bytes: 2 for the count, 12 for the entry, 4 for the next directory's offset. Without
  // a gap the first directory is at 8, the Exif directory at 26 and the date at 44.
  const std::size_t ifd0 = 8 + gap;
  u32(ifd0);
  tiff += std::string(gap, '\x55');
  u16(1);
  if (inFirst) {
    // Type 2 is ASCII and its count of 20 includes the closing NUL, so `date` must have exactly 19
    // characters. The text is too long for the entry's four value bytes, so the entry holds an
    // offset to it, just past this directory.
    u16(0x0132), u16(2), u32(20), u32(ifd0 + 18);
    u32(0);
  } else {
    // Tag 0x8769 points to the Exif directory, which starts right after this one. Its own entry
    // then points another 18 bytes on, to the date.
    u16(0x8769), u16(4), u32(1), u32(ifd0 + 18);
    u32(0);
    u16(1);
    u16(0x9003), u16(2), u32(20), u32(ifd0 + 36);
    u32(0);
  }
  tiff += date;
  tiff += '\0';
  return tiff;
}

// Most significant byte first, as PNG chunks and the boxes of JPEG XL and HEIF store their
// lengths; 13 becomes 00 00 00 0D. Bits above the lowest 32 are dropped.
std::string Be32(std::size_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
// Least significant byte first, as RIFF stores the sizes in a WebP; 10 becomes 0A 00 00 00.
std::string Le32(std::size_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

// The date taken comes from the Exif of every container that carries it: a JPEG's APP1, a TIFF
// itself (its directory past the first quarter megabyte too), a PNG's eXIf, a WebP's EXIF, a
// JPEG XL's Exif box, a HEIF's or AVIF's Exif item; cut anywhere, a file gives its own time
// instead, never a read past its end.
TEST(CaptionsTest, DatesComeFromTheExifOfEveryFormatThatCarriesIt) {
  const test::TempDir dir;
  const std::string taken = "2021:06:15 08:30:07";
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string tiff = TiffWithDate(taken, false, false);
  const std::string bigTiff = TiffWithDate(taken, true, true);
  // The length is given explicitly because the literal contains NULs; without it the string would
  // end after "Exif". The same holds for the other binary literals below.
  const std::string jpegSegment = std::string("Exif\0\0", 6) + tiff;
  // An APP0 segment comes first, so the reader has to step over it to reach APP1. A segment's
  // length counts its own two bytes: the TIFF is 64 bytes, the prefix makes it 70, and the length
  // written is 72, high byte first.
  const std::string jpeg = std::string("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xE1", 10) +
                           static_cast<char>((jpegSegment.size() + 2) >> 8) +
                           static_cast<char>(jpegSegment.size() + 2) + jpegSegment +
                           std::string("\xFF\xDA\x00\x02", 4);
  // A chunk's length counts its data alone, not the type or the four bytes after the data. The
  // tEXt chunk stands before eXIf so that the reader must skip a chunk it has no use for.
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + Be32(13) + "IHDR" +
                          std::string(13, '\1') + "crc!" + Be32(3) + "tEXt" +
                          std::string("a\0b", 3) + "crc!" + Be32(bigTiff.size()) + "eXIf" +
                          bigTiff + "crc!" + Be32(0) + "IEND" + "crc!";
  const auto webp = [&](const std::string& block) {
    // The 0x08 flag in VP8X announces Exif data. An odd block gets a padding byte that its own
    // size leaves out but the RIFF size includes. The RIFF size also counts the four letters
    // "WEBP", hence the 4 added below.
    std::string chunks = std::string("VP8X") + Le32(10) + std::string("\x08", 1) +
                         std::string(9, '\0') + "EXIF" + Le32(block.size()) + block +
                         (block.size() % 2 ? std::string(1, '\0') : std::string());
    return "RIFF" + Le32(4 + chunks.size()) + "WEBP" + chunks;
  };
  const std::string jxlSignature = std::string("\0\0\0\x0CJXL \r\n\x87\n", 12);
  // The Exif box starts with a four-byte offset to the TIFF header, here 3, so "xyz" has to be
  // skipped. The last box has length 0, which means that it runs to the end of the file.
  const std::string jxl = jxlSignature + Be32(20) + "ftyp" + "jxl " + Be32(0) + "jxl " +
                          Be32(8 + 4 + 3 + tiff.size()) + "Exif" + Be32(3) + "xyz" + tiff +
                          Be32(0) + "jxlc";
  // A box length of 1 means that the real length follows the type as 64 bits, written here as two
  // 32-bit halves. It counts the 16-byte header, the four-byte offset and the TIFF: 84 in all.
  const std::string jxlLarge =
      jxlSignature + Be32(1) + "Exif" + Be32(0) + Be32(16 + 4 + bigTiff.size()) + Be32(0) + bigTiff;
  // HEIF: the meta box names item 7 as Exif and locates it in the mdat that follows.
  const auto box = [](const std::string& type, const std::string& content) {
    return Be32(8 + content.size()) + type + content;
  };
  const auto heif = [&](int version) {
    // The leading 6 is the distance from the end of this field to the TIFF header, which takes the
    // reader past "Exif\0\0".
    const std::string exifItem = Be32(6) + std::string("Exif\0\0", 6) + bigTiff;
    const std::string ftyp = box("ftyp", "heicmif1heic");
    // Each entry gives version 2 with its flags, a two-byte item number, two bytes of protection
    // index and the item's type. The picture is item 1, so the reader must choose by type and not
    // take the first entry.
    const std::string iinf = box("iinf", std::string(4, '\0') + std::string("\0\2", 2) +
                                             box("infe", std::string("\2\0\0\0\0\1\0\0hvc1", 12)) +
                                             box("infe", std::string("\2\0\0\0\0\7\0\0Exif", 12)));
    // Offsets and lengths of 4 bytes, no base offset; version 1 adds a construction method.
    const auto iloc = [&](std::size_t offset) {
      std::string items = std::string(1, static_cast<char>(version)) + std::string(3, '\0') +
                          std::string("\x44\0\0\1", 4) + std::string("\0\7", 2);
      if (version == 1) items += std::string(2, '\0');
      // Data reference 0 is this same file, and one extent follows. The offset counts from the
      // start of the file, not from the mdat box.
      items += std::string("\0\0\0\1", 4) + Be32(offset) + Be32(exifItem.size());
      return box("iloc", items);
    };
    // The offset lies inside the meta box whose size it depends on. A trial iloc with offset 0
    // settles this, as the field has a fixed width. For version 0 the sizes are 20 for ftyp and 96
    // for meta, and 8 for mdat's header puts the item at 124.
    const std::size_t metaSize = 8 + 4 + iinf.size() + iloc(0).size();
    const std::string meta =
        box("meta", std::string(4, '\0') + iinf + iloc(ftyp.size() + metaSize + 8));
    return ftyp + meta + box("mdat", exifItem);
  };
  // JPEG XL's encoder keeps a recompressed JPEG's Exif compressed with Brotli.
  const auto brotli = [](const std::string& data) {
    std::string out(BrotliEncoderMaxCompressedSize(data.size()), '\0');
    // `size` goes in as the room in the buffer and comes back as the bytes written, to which the
    // string is then cut.
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW,
                                      BROTLI_MODE_GENERIC, data.size(),
                                      reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(out.data())));
    out.resize(size);
    return out;
  };
  // A brob box keeps the type of the box it replaces uncompressed in front. Only that box's
  // content, the four-byte offset included, goes through Brotli.
  const std::string jxlCompressed =
      jxlSignature + box("brob", "Exif" + brotli(Be32(0) + tiff)) + Be32(0) + "jxlc";
  const Case cases[] = {
      {"k.jxl", jxlCompressed},
      {"i.heic", heif(0)},
      {"j.avif", heif(1)},
      {"a.jpg", jpeg},
      {"b.tif", tiff},
      {"c.tif", bigTiff},
      {"far.tif", TiffWithDate(taken, false, false, 300 * 1024)},
      {"d.png", png},
      {"e.webp", webp(tiff)},
      {"f.webp", webp(std::string("Exif\0\0", 6) + bigTiff)},
      {"g.jxl", jxl},
      {"h.jxl", jxlLarge},
  };
  const auto written = [&](const std::string& name, const std::string& bytes) {
    const std::string path = dir.file(name);
    // The stream closes here, before the file time is set; a later flush would bring the time back
    // to now.
    std::ofstream(path, std::ios::binary) << bytes;
    // A file time far from the date taken.
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    return path;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PictureDate(written(c.name, c.bytes)), "2021-06-15 08:30");
    // Four bytes are too few to hold a date in any of the formats, so this yields the file's own
    // time, the one other answer allowed below.
    const std::string fileTime = PictureDate(written(c.name, c.bytes.substr(0, 4)));
    ASSERT_EQ(fileTime.size(), 16u);
    // Both answers are right, as a cut behind the date leaves it readable: a JPEG without its last
    // four bytes still has its whole APP1. The limit of 2000 keeps far.tif, over 300 KB long, from
    // being written once for every byte.
    for (std::size_t cut = 0; cut < c.bytes.size() && cut < 2000; ++cut) {
      const std::string date = PictureDate(written(c.name, c.bytes.substr(0, cut)));
      EXPECT_TRUE(date == fileTime || date == "2021-06-15 08:30") << cut << ": " << date;
    }
  }
}

TEST(CaptionsTest, AListGivesPicturesCaptionsOfTheirOwn) {
  const test::TempDir dir;
  const std::string list = dir.file("list.txt");
  // A tab parts the path from its caption. The line ends are mixed and one line is blank, so
  // neither a carriage return nor an empty path may get into the results.
  std::ofstream(list) << "a.png\tBefore\r\nb.png\n\nc.png\tAfter \xE2\x80\x94 {width}\n";
  options::RunOptions run;
  const options::Option* option = options::FindOption(options::TheOptions(), "--list");
  ASSERT_EQ(options::ReadValue(*option, "--list", list, run), "");
  EXPECT_EQ(run.files, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
  using Entry = std::pair<std::string, std::string>;
  // b.png has no caption and therefore no entry. The {width} field stays unfilled here, since
  // reading a list does not yet measure the pictures.
  EXPECT_EQ(run.layout.captions.byPath,
            (std::vector<Entry>{{"a.png", "Before"}, {"c.png", "After \xE2\x80\x94 {width}"}}));
  EXPECT_TRUE(run.layout.captions.Any());
}

std::vector<ProbedItem> Probes(const std::vector<std::pair<std::int32_t, std::int32_t>>& sizes,
                               const std::string& longName = {}) {
  std::vector<ProbedItem> probes;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    ProbedItem& p = probes.emplace_back();
    // Only the first picture takes the long name, so its neighbours show that short names are left
    // alone.
    p.path = i == 0 && !longName.empty() ? longName : "pic" + std::to_string(i) + ".png";
    p.info = platform::PictureInfo{};
    p.info->width = sizes[i].first, p.info->height = sizes[i].second;
  }
  return probes;
}

TEST(CaptionsTest, CaptionsOfARowShareABaselineAndTheRowMakesRoom) {
  std::string longName(240, 'x');
  // Every seventh letter varies, as in 'h' at index 7, so the name is not one repeated glyph. At
  // 240 letters it cannot fit a picture 120 pixels wide.
  for (std::size_t i = 0; i < longName.size(); i += 7)
    longName[i] = static_cast<char>('a' + i % 26);
  longName += ".png";
  const auto probes = Probes({{120, 60}, {80, 90}, {100, 40}, {90, 70}}, longName);
  for (const Align align : {Align::kStart, Align::kCentre, Align::kEnd}) {
    SCOPED_TRACE(AlignName(align));
    LayoutChoices choices;
    choices.align = align;
    choices.wrap = 2;
    choices.gap = 5;
    choices.captions.text = "{name}";
    choices.captions.size = 12;
    const JoinPlan plan = PlanJoin(probes, {}, choices);
    const CaptionDrawing& captions = plan.captions;
    // The checks below index up to box 3, so a wrong count has to stop the test here.
    ASSERT_EQ(captions.boxes.size(), 4u);
    ASSERT_GT(captions.lineHeight, 0);
    // Rows: pictures 0 and 1, then 2 and 3.
    EXPECT_EQ(captions.boxes[0].y, captions.boxes[1].y);
    EXPECT_EQ(captions.boxes[2].y, captions.boxes[3].y);
    // Pictures pair up by index, so the neighbour in the row is item + 1 for an even item and item
    // - 1 for an odd one. Picture 0 is 60 high beside one of 90, and its caption must still clear
    // the taller picture, whatever the alignment.
    for (const PlannedCaption& box : captions.boxes) {
      const PlannedItem& item = plan.items[box.item];
      EXPECT_GE(box.y, item.y + item.height) << "under its picture";
      EXPECT_LE(box.y + captions.lineHeight, plan.canvases[0].height);
      EXPECT_EQ(box.x, item.x);
      EXPECT_EQ(box.width, item.width);
      // The row's foot is the caption's.
      EXPECT_GE(box.y, plan.items[box.item % 2 == 0 ? box.item + 1 : box.item - 1].y +
                           plan.items[box.item % 2 == 0 ? box.item + 1 : box.item - 1].height);
    }
    // The second row starts below the first row's captions.
    EXPECT_GE(plan.items[2].y, captions.boxes[0].y + captions.lineHeight + choices.gap);
    // The size must match choices.captions.size, or the width measured here would not be that of
    // the planned caption.
    text::Typesetter typesetter("", 12);
    const std::string& shortened = captions.boxes[0].lines.at(0);
    // These bytes are the UTF-8 ellipsis that marks a shortened name. The result, ellipsis
    // included, must fit the 120 pixels of picture 0.
    EXPECT_NE(shortened.find("\xE2\x80\xA6"), std::string::npos);
    EXPECT_LE(typesetter.Shape(shortened).Width(), 120);
    EXPECT_EQ(captions.boxes[1].lines.at(0), "pic1.png");
  }
  // Above: over each picture, at the head of the row.
  LayoutChoices above;
  above.captions.text = "{index}";
  above.captions.place = CaptionPlace::kAbove;
  const JoinPlan plan = PlanJoin(probes, {}, above);
  for (const PlannedCaption& box : plan.captions.boxes) {
    // All four pictures stand in a single row here, so every caption starts at the top of the
    // canvas and the pictures begin at least one line lower.
    EXPECT_EQ(box.y, 0);
    EXPECT_GE(plan.items[box.item].y, plan.captions.lineHeight);
  }
  // No captions, no room.
  EXPECT_EQ(PlanJoin(probes, {}, {}).canvases[0].height, 90);
}

TEST(CaptionsTest, TitlesFootersAndNumbersTakeTheirPlaces) {
  const auto probes = Probes({{120, 60}, {80, 90}, {100, 40}});
  LayoutChoices choices;
  choices.perFile = 2;
  choices.captions.title = "Part {part} of {parts}";
  choices.captions.footer = "{stem}";
  choices.captions.number = true;
  // The same split without captions gives the heights to compare with. Three pictures at two per
  // file make two canvases, the second holding picture 2 alone.
  LayoutChoices parts;
  parts.perFile = 2;
  const JoinPlan plain = PlanJoin(probes, {}, parts);
  const JoinPlan plan = PlanJoin(probes, {}, choices);
  ASSERT_EQ(plan.canvases.size(), 2u);
  const CaptionDrawing& drawing = plan.captions;
  // A strip is one line of text with padding above and below. The title and the footer take one
  // each, hence twice the strip; the numbers add no height, as their plates lie on the pictures.
  const std::int32_t strip = drawing.lineHeight + 2 * drawing.padding;
  EXPECT_EQ(plan.canvases[0].height, plain.canvases[0].height + 2 * strip);
  EXPECT_EQ(plan.items[0].y, strip);
  std::vector<std::string> titles, plates;
  for (const PlannedCaption& box : drawing.boxes) {
    if (box.plate) {
      plates.push_back(box.lines[0]);
      const PlannedItem& item = plan.items[box.item];
      EXPECT_GE(box.x, item.x);
      EXPECT_LE(box.x + box.width, item.x + item.width);
      EXPECT_LE(box.y + drawing.lineHeight, item.y + item.height);
    } else {
      titles.push_back(box.lines[0]);
    }
  }
  EXPECT_EQ(plates, (std::vector<std::string>{"1", "2", "3"}));
  // The order counts: the titles of all canvases come first, then the footers. A footer's {stem}
  // is that of the first picture on its canvas, hence pic0 and pic2.
  EXPECT_EQ(titles, (std::vector<std::string>{"Part 1 of 2", "Part 2 of 2", "pic0", "pic2"}));
  // Every pixel is still a picture's or the background's.
  for (std::size_t c = 0; c < plan.canvases.size(); ++c) {
    // Pictures and background rectangles must add up to the whole canvas, so the new strips have
    // to be covered by background too. Widening to long comes before the multiplication, so the
    // product is not computed in 32 bits where long is wider.
    long area = 0;
    for (const PlannedRect& r : plan.canvases[c].background) area += long{r.width} * r.height;
    for (const PlannedItem& item : plan.items) {
      if (item.canvas == static_cast<std::int32_t>(c)) area += long{item.width} * item.height;
    }
    EXPECT_EQ(area, long{plan.canvases[c].width} * plan.canvases[c].height);
  }
  // {part} is refused by default and accepted only when the second argument is true, as in the
  // last check.
  EXPECT_NE(TemplateRefusal("{part}"), "");
  CaptionChoices missing;
  missing.text = "{name}";
  missing.font = "No Such Family At All";
  EXPECT_NE(CaptionFontNote(missing).find("No Such Family At All"), std::string::npos);
  missing.font = "";
  EXPECT_EQ(CaptionFontNote(missing), "");
  EXPECT_EQ(TemplateRefusal("{part}/{parts}", true), "");
}

}  // namespace
}  // namespace jx
