// Writes the chapter the slicing benchmark (bench/slice.sh) cuts: PAGES pages of WIDTH x HEIGHT
// drawn like a vertical comic (panels of detail between white gutters, lettering in some
// gutters, a balloon across every page boundary), as JPEG files page-001.jpg ... in FOLDER.
//   jx_slice_chapter FOLDER [PAGES [WIDTH [HEIGHT]]]   (default 40 pages of 1000 x 5000)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/picture/Encoders.h"
#include "platform/surface/Bitmap.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: jx_slice_chapter FOLDER [PAGES [WIDTH [HEIGHT]]]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int pages = argc > 2 ? std::atoi(argv[2]) : 40;
  const int width = argc > 3 ? std::atoi(argv[3]) : 1000;
  const int height = argc > 4 ? std::atoi(argv[4]) : 5000;
  for (int p = 0; p < pages; ++p) {
    auto page = jx::platform::Bitmap::CreateDib(width, height, 24);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = page->TopRow(y);
      const int in = y % 1250;  // a panel of 1000 rows, then a gutter of 250
      for (int x = 0; x < width; ++x) {
        std::uint8_t* px = row + 3 * x;
        int v = 255;
        if (in < 1000 && x >= 30 && x < width - 30) {
          v = (x * 7 + y * 3 + p * 11) % 200;
        } else if (in >= 1060 && in < 1120 && (in - 1060) % 24 < 12 && x > 200 &&
                   x < width - 200 && x % 13 < 4) {
          v = 20;  // lettering in the gutter
        }
        // A balloon with two lines of lettering across the page boundary.
        if ((y < 120 || y >= height - 120) && x > 150 && x < width - 150) {
          v = (y % 30 < 14 && x % 11 < 4) ? 0 : 250;
        }
        px[0] = static_cast<std::uint8_t>(v);
        px[1] = static_cast<std::uint8_t>(v);
        px[2] = static_cast<std::uint8_t>(in < 1000 ? (v + p * 9) % 256 : v);
      }
    }
    char name[32];
    std::snprintf(name, sizeof name, "/page-%03d.jpg", p + 1);
    jx::platform::WriteJpeg(*page, folder + name, 90);
  }
  return 0;
}
