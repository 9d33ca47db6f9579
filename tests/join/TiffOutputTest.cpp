// A run whose output is named .tif or .tiff writes a deflate-compressed TIFF by strips, read
// back by libtiff's own tools and by Python's PIL pixel for pixel against the same join written
// as PNG: full colour, full colour with alpha, and palettes of 1, 4 and 8 bits.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "JoinFakes.h"
#include "Python.h"
#include "TempDir.h"
#include "ToolRun.h"
#include "join/drawing/PartDrawing.h"
#include "join/host/JoinImages.h"
#include "join/output/OutputFormat.h"

namespace jx {
namespace {

using test::HavePil;

// Pictures made by PIL, each with colours that change along both sides, so a row out of place
// shows: "name:mode:width:height". Bitmaps of modes "1", "P16" and "P" give runs of 1, 4 and 8
// bits; "RGBA" has every alpha from fully transparent to opaque.
constexpr const char* kMake = R"(
import struct
import sys
from PIL import Image
folder, spec = sys.argv[1].split('|')
for item in spec.split(','):
    name, mode, w, h = item.split(':')
    w, h = int(w), int(h)
    if mode == 'RGBA':
        im = Image.new('RGBA', (w, h))
        im.putdata([((x * 7) % 256, (y * 5) % 256, (x + y) % 256, (x * 31 + y * 17) % 256)
                    for y in range(h) for x in range(w)])
    elif mode == '1':
        im = Image.new('1', (w, h))
        im.putdata([255 if (x // 3 + y // 2) % 2 else 0 for y in range(h) for x in range(w)])
    elif mode in ('P', 'P16'):
        colours = 16 if mode == 'P16' else 256
        im = Image.new('P', (w, h))
        im.putpalette([(i * 37 + c * 91) % 256 for i in range(colours) for c in range(3)])
        im.putdata([(x + 3 * y) % colours for y in range(h) for x in range(w)])
    else:
        im = Image.new('RGB', (w, h))
        im.putdata([((x * 9) % 256, (y * 3) % 256, (x * y) % 256) for y in range(h) for x in range(w)])
    if mode == 'P16':  # a 4-bit bitmap, which PIL does not write: by hand
        stride = ((w * 4 + 31) // 32) * 4
        rows = b''
        for y in reversed(range(h)):
            row = bytearray(stride)
            for x in range(w):
                row[x // 2] |= im.getpixel((x, y)) << (0 if x % 2 else 4)
            rows += bytes(row)
        table = b''.join(bytes((b, g, r, 0)) for r, g, b in
                         zip(*[iter(im.getpalette()[:48])] * 3))
        head = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 4, 0, len(rows), 0, 0, 16, 0)
        start = 14 + len(head) + len(table)
        with open(folder + '/' + name, 'wb') as out:
            out.write(b'BM' + struct.pack('<IHHI', start + len(rows), 0, 0, start))
            out.write(head + table + rows)
    else:
        im.save(folder + '/' + name)
print('made')
)";

// The TIFF and the PNG as PIL reads them: "format mode width height compression bits extra",
// then "same" when every pixel (with its alpha) matches, or the first that does not.
constexpr const char* kCompare = R"(
import sys
from PIL import Image
tif_path, png_path = sys.argv[1].split('|')
t = Image.open(tif_path)
p = Image.open(png_path)
bits = t.tag_v2.get(258)
bits = bits[0] if isinstance(bits, tuple) else bits
print(t.format, t.mode, t.size[0], t.size[1], t.info.get('compression'), bits,
      t.tag_v2.get(338, 'none'))
a = list(t.convert('RGBA').getdata())
b = list(p.convert('RGBA').getdata())
alphas = sorted(set(x[3] for x in a))
if a == b:
    print('same', len(alphas))
else:
    i = next(k for k in range(min(len(a), len(b))) if a[k] != b[k]) if len(a) == len(b) else -1
    print('differs at', i, a[i] if i >= 0 else len(a), b[i] if i >= 0 else len(b))
)";

// Bands of a few rows while it lasts, so every picture spans many bands.
class SmallBands {
 public:
  SmallBands() { SetBandBytes(3000); }
  ~SmallBands() { SetBandBytes(0); }
  SmallBands(const SmallBands&) = delete;
  SmallBands& operator=(const SmallBands&) = delete;
};

struct PictureRun {
  test::FakeHost host;
  test::TempDir dir;

  // Makes the pictures of `spec` ("name:mode:w:h,...") and lists them in the host.
  void Make(const std::string& spec) {
    ASSERT_EQ(test::RunPython(kMake, dir.path().string() + "|" + spec), "made\n");
    std::stringstream items(spec);
    for (std::string item; std::getline(items, item, ',');) {
      host.items.push_back(dir.file(item.substr(0, item.find(':'))));
    }
  }
  JoinResult Join(const std::string& name) { return JoinImages(host, dir.file(name), true); }
};

TEST(TiffOutput, ReadsBackAsTheSameJoinWrittenAsPng) {
  if (!HavePil()) GTEST_SKIP() << "python3-pil is not installed";
  struct Case {
    const char* label;
    std::string pictures;
    bool transparent;
    std::string header;    // PIL's view of the TIFF
    std::string tiffinfo;  // what libtiff says of the pixels
  } cases[] = {
      {"full colour", "a.png:RGB:61:90,b.png:RGB:47:133", false,
       "TIFF RGB 61 223 tiff_adobe_deflate 8 none", "Photometric Interpretation: RGB color"},
      {"alpha", "a.png:RGBA:53:120,b.png:RGB:40:70", true,
       "TIFF RGBA 53 190 tiff_adobe_deflate 8 (2,)", "Extra Samples: 1<unassoc-alpha>"},
      {"1 bit", "a.bmp:1:70:95,b.bmp:1:33:60", false, "TIFF P 70 155 tiff_adobe_deflate 1 none",
       "Photometric Interpretation: palette color"},
      {"4 bits", "a.bmp:P16:45:101,b.bmp:1:20:40", false, "TIFF P 45 141 tiff_adobe_deflate 4 none",
       "Photometric Interpretation: palette color"},
      {"8 bits", "a.bmp:P:66:88,b.bmp:P16:30:77", false, "TIFF P 66 165 tiff_adobe_deflate 8 none",
       "Photometric Interpretation: palette color"},
  };
  const SmallBands bands;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PictureRun run;
    test::TempDir& dir = run.dir;
    if (c.transparent) run.host.layout.background = Rgba{0, 0, 0, 0};
    run.Make(c.pictures);
    const JoinResult tif = run.Join("joined.tif");
    const JoinResult png = run.Join("joined.png");
    ASSERT_TRUE(run.host.reports.empty()) << run.host.reports[0].description;
    ASSERT_EQ(tif.filesWritten.size(), 1u);
    ASSERT_EQ(png.filesWritten.size(), 1u);

    const std::string view =
        test::RunPython(kCompare, dir.file("joined.tif") + "|" + dir.file("joined.png"));
    std::stringstream lines(view);
    std::string header, verdict;
    std::getline(lines, header);
    std::getline(lines, verdict);
    EXPECT_EQ(header, c.header) << view;
    EXPECT_EQ(verdict.substr(0, 4), "same") << verdict;
    // With alpha, the pictures' own transparency is there, not only the background's.
    if (c.transparent) {
      EXPECT_GT(std::stoi(verdict.substr(5)), 100) << verdict;
    }

    // libtiff decodes every strip without a complaint.
    const test::ToolResult info =
        test::RunToolIn("/usr/bin/tiffinfo", dir, {"-D", dir.file("joined.tif")});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.err, "");
    EXPECT_NE(info.out.find("Compression Scheme: AdobeDeflate"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(c.tiffinfo), std::string::npos) << info.out;
  }
}

}  // namespace
}  // namespace jx
