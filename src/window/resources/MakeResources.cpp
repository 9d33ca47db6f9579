// Draws the files installed beside the program: the sample pictures (JPEG, PNG, GIF and BMP at
// 1, 8 and 24 bits), the hand pointer, the list's drag pointer and the application icon.
// Everything is drawn here; the output is the same at every build.
//   jx-make-resources <output folder> [<icon theme folder>]
// The icon theme folder receives the application icon at every size a desktop's menus use
// (<size>x<size>/apps/juxtaplex.png, as in the hicolor theme).
#include <cstdio>  // before jpeglib.h, which uses FILE

#include <gif_lib.h>
#include <jpeglib.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Emits the low byte first whatever the machine's own byte order, as the BMP, ICO and CUR headers
// need: 0x1234 becomes 34 12. Bits above the sixteenth are dropped.
void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
// The low half goes first, so the whole value is little-endian too: 0x11223344 becomes 44 33 22
// 11.
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Replaces the file's old contents. A failed open leaves the stream in a failed state and the
// write then does nothing, so the one test after it covers both cases.
void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// ---- Colours: a 6 x 6 x 6 cube, so flat drawings map to a palette exactly.

int CubeLevel(int c) {
  // Rounds a channel of 0 to 255 to the nearest multiple of 51 and gives its level, 0 to 5: 25
  // gives 50 / 51 = 0, 26 gives 1, and 255 gives 280 / 51 = 5.
  return (c + 25) / 51;
}
// Red is the most significant digit in base 6, so the result lies in 0 to 215: Cube(3, 4, 5) gives
// 3 * 36 + 4 * 6 + 5 = 137. The palettes in WriteBmp and WriteGif are laid out in this order and
// must change together with it.
int CubeIndex(QRgb p) {
  return CubeLevel(qRed(p)) * 36 + CubeLevel(qGreen(p)) * 6 + CubeLevel(qBlue(p));
}
// Takes levels, not channel values; each must be 0 to 5, since 5 * 51 is already 255.
QColor Cube(int r, int g, int b) {
  return QColor(r * 51, g * 51, b * 51);
}

// ---- Writers.

void WriteBmp(const std::string& path, const QImage& source, int bits) {
  // One 32-bit QRgb a pixel, which is what lets the loop below read a scan line as an array of
  // QRgb.
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  const int w = image.width();
  const int h = image.height();
  // BMP rows are padded to a multiple of four bytes. Five pixels at 8 bits are 40 bits: (40 + 31)
  // / 32 = 2 words, so 8 bytes, three of them padding.
  const int stride = ((w * bits + 31) / 32) * 4;
  // 24-bit pixels carry their own colour and need no palette. The depth must be 1, 8 or 24:
  // another value would be counted here as having two colours, yet no palette would be written for
  // it.
  const int colours = bits == 24 ? 0 : (bits == 8 ? 216 : 2);
  // File header, info header, then four bytes a palette entry: 54 at 24 bits, 62 at 1 bit and 54 +
  // 864 = 918 at 8 bits. It must agree with what is really pushed before the pixels.
  const std::uint32_t offset = 14 + 40 + 4 * colours;
  Bytes b;
  b.push_back('B');
  b.push_back('M');
  Put32(b, offset + static_cast<std::uint32_t>(stride * h));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(w));
  // A positive height tells readers that the bottom row is stored first, which the row loop below
  // relies on.
  Put32(b, static_cast<std::uint32_t>(h));
  Put16(b, 1);
  Put16(b, static_cast<unsigned>(bits));
  Put32(b, 0);
  Put32(b, static_cast<std::uint32_t>(stride * h));
  Put32(b, 3780);
  Put32(b, 3780);
  // The count has to be given at 8 bits: zero would mean a full 256 entries, and readers would
  // take pixel data for the last 40.
  Put32(b, static_cast<std::uint32_t>(colours));
  Put32(b, 0);
  if (bits == 8) {
    // Undoes CubeIndex digit by digit, in the order blue, green, red, zero that BMP wants. Entry
    // 137 gives 5, 4 and 3, so the bytes 255, 204, 153, 0.
    for (int i = 0; i < 216; ++i) {
      b.push_back(static_cast<std::uint8_t>((i % 6) * 51));
      b.push_back(static_cast<std::uint8_t>((i / 6 % 6) * 51));
      b.push_back(static_cast<std::uint8_t>((i / 36) * 51));
      b.push_back(0);
    }
  } else if (bits == 1) {
    // Entry 0 is black and entry 1 white, so a set bit in the pixel rows means white.
    for (int v : {0, 255}) {
      for (int k = 0; k < 3; ++k) b.push_back(static_cast<std::uint8_t>(v));
      b.push_back(0);
    }
  }
  for (int y = h - 1; y >= 0; --y) {
    // Starting from zeros fills the padding and makes black the default at 1 bit, where just the
    // light pixels are then set.
    Bytes row(static_cast<std::size_t>(stride), 0);
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const QRgb p = line[x];
      if (bits == 24) {
        row[static_cast<std::size_t>(3 * x)] = static_cast<std::uint8_t>(qBlue(p));
        row[static_cast<std::size_t>(3 * x + 1)] = static_cast<std::uint8_t>(qGreen(p));
        row[static_cast<std::size_t>(3 * x + 2)] = static_cast<std::uint8_t>(qRed(p));
      } else if (bits == 8) {
        // A colour off the cube is not refused but moves to the nearest level in each channel.
        row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(CubeIndex(p));
      } else if (qGray(p) >= 128) {
        // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
        row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  WriteBytes(path, b);
}

void WriteJpeg(const std::string& path, const QImage& source, int quality) {
  // Packed red, green and blue bytes, the layout that three components of JCS_RGB promise to the
  // library.
  const QImage image = source.convertToFormat(QImage::Format_RGB888);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The error handlers must be in place before the compressor is created, as creation may already
  // report through them.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(image.width());
  info.image_height = static_cast<JDIMENSION>(image.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; they also reset the
  // quality tables, so the quality comes after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The library's row type is not const, though compression only reads the row. Fetching each
    // line from Qt steps over any padding between rows, and jpeg_write_scanlines advances
    // next_scanline, which ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Finishing flushes the last of the data to the file, so it must come before fclose; the library
  // does not close the file itself.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

void WriteGif(const std::string& path, const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  // A GIF palette's size must be a power of two, hence 256 entries for 216 colours. The last 40
  // stay black, and CubeIndex never yields them.
  std::vector<GifColorType> colours(256);
  for (int i = 0; i < 216; ++i) {
    // Same index order as the BMP palette, but stored red first: entry 137 is 153, 204, 255.
    colours[static_cast<std::size_t>(i)] = {static_cast<GifByteType>((i / 36) * 51),
                                            static_cast<GifByteType>((i / 6 % 6) * 51),
                                            static_cast<GifByteType>((i % 6) * 51)};
  }
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (gif == nullptr) throw std::runtime_error("cannot write " + path);
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  // The screen descriptor must precede the image. It carries the palette for the whole file, which
  // is why the image descriptor passes none of its own.
  EGifPutScreenDesc(gif, image.width(), image.height(), 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, nullptr);
  std::vector<GifPixelType> row(static_cast<std::size_t>(image.width()));
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      row[static_cast<std::size_t>(x)] = static_cast<GifPixelType>(CubeIndex(line[x]));
    }
    EGifPutLine(gif, row.data(), image.width());
  }
  // The library works from its own copy of the map, so this one is released here.
  GifFreeMapObject(map);
  EGifCloseFile(gif, &error);
  // The library makes its files private to their owner; a sample is for everyone to read.
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

// One icon or cursor image: 32-bit colour with alpha, then the 1-bit mask.
Bytes IconImage(const QImage& source) {
  // Not premultiplied: the format stores plain colour beside alpha, and premultiplied values would
  // darken the soft edges.
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  // The width serves as the height too, so the image must be square.
  const int n = image.width();
  Bytes b;
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(n));
  // The height counts the colour rows and the mask rows together, so a 32-pixel image states 64.
  Put32(b, static_cast<std::uint32_t>(2 * n));
  Put16(b, 1);
  Put16(b, 32);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  for (int y = n - 1; y >= 0; --y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < n; ++x) {
      b.push_back(static_cast<std::uint8_t>(qBlue(line[x])));
      b.push_back(static_cast<std::uint8_t>(qGreen(line[x])));
      b.push_back(static_cast<std::uint8_t>(qRed(line[x])));
      b.push_back(static_cast<std::uint8_t>(qAlpha(line[x])));
    }
  }
  // One bit a pixel, padded to four bytes like a BMP row: 24 pixels take 4 bytes, 48 take 8.
  const int maskStride = ((n + 31) / 32) * 4;
  for (int y = n - 1; y >= 0; --y) {
    Bytes row(static_cast<std::size_t>(maskStride), 0);
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < n; ++x) {
      // A set mask bit means transparent. Partly transparent pixels leave it clear and depend on
      // their alpha byte.
      if (qAlpha(line[x]) == 0)
        row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// An icon (type 1) or a cursor (type 2, with its hot spot) of one or more square images.
void WriteIconFile(const std::string& path, const std::vector<QImage>& images, int type,
                   int hotX = 0, int hotY = 0) {
  // The bodies are made first because the directory, which precedes them in the file, needs their
  // sizes.
  std::vector<Bytes> bodies;
  for (const QImage& image : images) bodies.push_back(IconImage(image));
  Bytes b;
  Put16(b, 0);
  Put16(b, static_cast<unsigned>(type));
  Put16(b, static_cast<unsigned>(images.size()));
  // The first body follows a 6-byte header and 16 bytes an entry: with six images it starts at
  // 102.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int n = images[i].width();
    // Width and height have one byte each, and 0 stands for 256.
    b.push_back(static_cast<std::uint8_t>(n >= 256 ? 0 : n));
    b.push_back(static_cast<std::uint8_t>(n >= 256 ? 0 : n));
    b.push_back(0);
    b.push_back(0);
    // The two fields change meaning with the type: the hot spot in a cursor, colour planes and
    // bits a pixel in an icon.
    Put16(b, static_cast<unsigned>(type == 2 ? hotX : 1));
    Put16(b, static_cast<unsigned>(type == 2 ? hotY : 32));
    Put32(b, static_cast<std::uint32_t>(bodies[i].size()));
    Put32(b, offset);
    offset += static_cast<std::uint32_t>(bodies[i].size());
  }
  // Must keep the order of the directory, whose offsets were summed in that order.
  for (const Bytes& body : bodies) b.insert(b.end(), body.begin(), body.end());
  WriteBytes(path, b);
}

// ---- Pictures.

QImage Sunset(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0, QColor(40, 30, 110));
  sky.setColorAt(0.55, QColor(240, 110, 60));
  sky.setColorAt(1, QColor(255, 210, 120));
  p.fillRect(image.rect(), sky);
  // The gradient reaches further than the disc drawn with it, 0.22 against 0.18 of the height, so
  // the rim stops short of the last colour.
  QRadialGradient sun(w * 0.62, h * 0.58, h * 0.22);
  sun.setColorAt(0, QColor(255, 250, 200));
  sun.setColorAt(1, QColor(255, 170, 60));
  p.setBrush(sun);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(w * 0.62, h * 0.58), h * 0.18, h * 0.18);
  // Painted last to stand in front of the sun, whose disc reaches down to 0.76 of the height.
  QPainterPath hills;
  hills.moveTo(0, h);
  hills.lineTo(0, h * 0.7);
  hills.cubicTo(w * 0.25, h * 0.55, w * 0.45, h * 0.85, w * 0.7, h * 0.72);
  hills.cubicTo(w * 0.85, h * 0.65, w * 0.95, h * 0.7, w, h * 0.68);
  hills.lineTo(w, h);
  p.setBrush(QColor(30, 70, 40));
  p.drawPath(hills);
  return image;
}

QImage Harbour(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(0, 0, w, h / 2, QColor(140, 200, 240));
  QLinearGradient sea(0, h / 2.0, 0, h);
  sea.setColorAt(0, QColor(20, 90, 160));
  sea.setColorAt(1, QColor(10, 40, 90));
  // Taking h - h / 2 rather than h / 2 leaves no unpainted row when the height is odd.
  p.fillRect(0, h / 2, w, h - h / 2, sea);
  p.setPen(Qt::NoPen);
  const QColor hulls[] = {QColor(200, 40, 40), QColor(250, 200, 30), QColor(240, 240, 240)};
  for (int i = 0; i < 3; ++i) {
    // Only the spacing follows the width; the boats keep a fixed size. At 280 wide the centres are
    // 42, 126 and 210, which leaves 24 pixels between hulls 60 wide.
    const double x = w * (0.15 + 0.3 * i);
    const double y = h * 0.56;
    QPainterPath hull;
    hull.moveTo(x - 30, y);
    hull.lineTo(x + 30, y);
    hull.lineTo(x + 20, y + 14);
    hull.lineTo(x - 20, y + 14);
    hull.closeSubpath();
    p.setBrush(hulls[i]);
    p.drawPath(hull);
    QPainterPath sail;
    sail.moveTo(x, y - 4);
    sail.lineTo(x, y - 50);
    sail.lineTo(x + 26, y - 6);
    sail.closeSubpath();
    p.setBrush(QColor(250, 250, 245));
    p.drawPath(sail);
  }
  return image;
}

QImage Tiles(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  const int size = 20;
  for (int y = 0; y < h; y += size) {
    for (int x = 0; x < w; x += size) {
      // The remainder keeps the hue within 0 to 359, as fromHsv requires, and the inner square
      // takes the opposite hue: x = 20, y = 40 gives 130 outside and 310 inside.
      const int hue = ((x * 3 + y * 5) / 2) % 360;
      p.fillRect(x, y, size, size, QColor::fromHsv(hue, 200, 235));
      p.fillRect(x + 6, y + 6, size - 12, size - 12, QColor::fromHsv((hue + 180) % 360, 160, 250));
    }
  }
  return image;
}

// Flat cube colours only, so that the palette formats keep them exactly.
QImage Balloons(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  // Antialiasing is left off on purpose here: blended edges would bring in colours outside the
  // cube.
  QPainter p(&image);
  image.fill(Cube(3, 4, 5));
  p.fillRect(0, h * 3 / 4, w, h - h * 3 / 4, Cube(1, 3, 1));
  const QColor colours[] = {Cube(5, 0, 0), Cube(5, 5, 0), Cube(0, 2, 5), Cube(5, 1, 4),
                            Cube(1, 5, 1)};
  for (int i = 0; i < 5; ++i) {
    // Centres at the odd tenths of the width: 24, 72, 120, 168 and 216 for 240, with every second
    // balloon lower by an eighth of the height.
    const int cx = w * (2 * i + 1) / 10;
    const int cy = h / 3 + (i % 2) * h / 8;
    p.setPen(QPen(Cube(1, 1, 1), 1));
    p.drawLine(cx, cy + 22, cx, cy + 60);
    p.setPen(Qt::NoPen);
    p.setBrush(colours[i]);
    p.drawEllipse(QPoint(cx, cy), 17, 22);
  }
  return image;
}

QImage Stripes(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  // Red climbs as green falls, both staying within 0 to 5, and the pattern repeats after six
  // stripes: x = 56 is stripe 7, so Cube(1, 4, 3).
  for (int x = 0; x < w; x += 8) p.fillRect(x, 0, 8, h, Cube((x / 8) % 6, 5 - (x / 8) % 6, 3));
  for (int y = 0; y < h; y += 40) p.fillRect(0, y, w, 10, Cube(5, 5, 5));
  p.setPen(Qt::NoPen);
  p.setBrush(Cube(0, 0, 1));
  p.drawRect(w / 4, h / 3, w / 2, h / 3);
  return image;
}

QImage Checkers(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  for (int y = 0; y < h; y += 16) {
    for (int x = 0; x < w; x += 16) {
      // Both coordinates are multiples of 16, so the division is exact and its parity alternates
      // along rows and columns: (16, 0) is white, (16, 16) black.
      if (((x + y) / 16) % 2 == 0) p.fillRect(x, y, 16, 16, Qt::black);
    }
  }
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPoint(w / 2, h / 2), w / 4, h / 4);
  p.setBrush(Qt::black);
  p.drawEllipse(QPoint(w / 2, h / 2), w / 8, h / 8);
  return image;
}

// The hand: a pointing finger, its tip the hot spot.
QImage Hand() {
  QImage image(32, 32, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels. The clear ones also matter later, as IconImage builds the
  // mask from zero alpha.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath hand;
  hand.addRoundedRect(QRectF(9, 1, 6, 16), 3, 3);    // finger
  hand.addRoundedRect(QRectF(7, 13, 18, 15), 4, 4);  // palm
  hand.addRoundedRect(QRectF(15, 10, 5, 8), 2.5, 2.5);
  hand.addRoundedRect(QRectF(20, 11, 5, 8), 2.5, 2.5);
  hand.addRoundedRect(QRectF(3, 15, 7, 5), 2.5, 2.5);  // thumb
  // With the default odd-even rule the overlaps of the parts would become holes. This must be set
  // before simplified(), which then merges the parts into one outline, so the pen draws no lines
  // inside the hand.
  hand.setFillRule(Qt::WindingFill);
  p.setPen(QPen(Qt::black, 1.2));
  p.setBrush(Qt::white);
  p.drawPath(hand.simplified());
  return image;
}

// The drag pointer: an entry lifted between two arrows.
QImage DragIcon() {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(255, 255, 255));
  // The half-pixel position centres the one-pixel pen on whole pixels, which keeps the frame sharp
  // under antialiasing.
  p.drawRect(QRectF(6.5, 11.5, 19, 9));
  p.setPen(QPen(QColor(40, 90, 200), 2));
  p.drawLine(QPointF(9, 16), QPointF(23, 16));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawPolygon(QPolygonF({QPointF(16, 1), QPointF(22, 8), QPointF(10, 8)}));
  p.drawPolygon(QPolygonF({QPointF(16, 31), QPointF(22, 24), QPointF(10, 24)}));
  return image;
}

// The application icon: three pictures joined edge to edge.
QImage AppIcon(int n) {
  QImage image(n, n, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The shapes are laid out on a 32-unit grid and redrawn for each size instead of scaling a
  // bitmap: s is 0.5 at 16 pixels and 8 at 256.
  const double s = n / 32.0;
  p.scale(s, s);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 40, 60));
  p.drawRoundedRect(QRectF(1, 4, 30, 24), 3, 3);
  p.setBrush(QColor(240, 110, 60));
  p.drawRect(QRectF(3, 7, 8, 18));
  p.setBrush(QColor(60, 170, 90));
  p.drawRect(QRectF(12, 7, 8, 18));
  p.setBrush(QColor(60, 130, 230));
  p.drawRect(QRectF(21, 7, 8, 18));
  p.setBrush(QColor(255, 240, 180));
  p.drawEllipse(QPointF(7, 12), 2, 2);
  p.drawEllipse(QPointF(16, 15), 2, 2);
  p.drawEllipse(QPointF(25, 18), 2, 2);
  return image;
}

}  // namespace

// Returns 2 for wrong usage, 1 when a folder or file fails with an error caught here, and 0
// otherwise. Files written before a failure stay in place.
int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: jx-make-resources <output folder> [<icon theme folder>]\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const std::string out = argv[1];
  const std::string samples = out + "/Samples";
  if (!QDir().mkpath(QString::fromStdString(samples))) {
    std::fprintf(stderr, "cannot make %s\n", samples.c_str());
    return 1;
  }
  try {
    WriteJpeg(samples + "/Sunset.jpg", Sunset(320, 240), 90);
    WriteJpeg(samples + "/Harbour.jpg", Harbour(280, 200), 90);
    Tiles(200, 240).save(QString::fromStdString(samples + "/Tiles.png"), "PNG");
    WriteGif(samples + "/Balloons.gif", Balloons(240, 180));
    WriteBmp(samples + "/Stripes-8bit.bmp", Stripes(160, 240), 8);
    WriteBmp(samples + "/Checkers-1bit.bmp", Checkers(128, 128), 1);
    // The sunset again at another size, flipped left to right.
    WriteBmp(samples + "/Meadow.bmp", Sunset(180, 150).mirrored(true, false), 24);
    // The hot spot (11, 1) lies at the top of the finger, which Hand() draws from x = 9 to 15
    // starting at y = 1.
    WriteIconFile(out + "/HAND-M.CUR", {Hand()}, 2, 11, 1);
    WriteIconFile(out + "/drag.ico", {DragIcon()}, 1);
    WriteIconFile(out + "/juxtaplex.ico",
                  {AppIcon(16), AppIcon(24), AppIcon(32), AppIcon(48), AppIcon(64), AppIcon(128)},
                  1);
    AppIcon(256).save(QString::fromStdString(out + "/juxtaplex.png"), "PNG");
    if (argc == 3) {
      for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string folder = std::string(argv[2]) + "/" + std::to_string(size) + "x" +
                                   std::to_string(size) + "/apps";
        // mkpath also makes missing parent folders, and the icon is drawn only once its folder
        // exists. The throw ends in the handler below, so the remaining sizes are skipped.
        if (!QDir().mkpath(QString::fromStdString(folder)) ||
            !AppIcon(size).save(QString::fromStdString(folder + "/juxtaplex.png"), "PNG")) {
          throw std::runtime_error("cannot write the icon in " + folder);
        }
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
