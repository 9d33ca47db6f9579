/*
 * Builds WebP files in memory and pairs them with the pixels expected from them. Plain cases come
 * straight from libwebp through EncodeWebp. The orientation and animation cases take such a file,
 * strip its header with ImageChunks and wrap the rest in a container assembled by hand from Vp8x,
 * Chunk and Riff. Expected pictures are computed from the source image and not by decoding, so an
 * encoder and decoder that err alike cannot hide a fault.
 */
#include <webp/encode.h>

#include <cstdlib>
#include <cstring>

#include "BmpCases.h"

namespace jx::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as RIFF numbers are stored: 20 becomes 14 00 00 in hex. Bits above the 24th are
// dropped.
void Put24(Bytes& v, std::uint32_t x) {
  for (int i = 0; i < 3; ++i) v.push_back(std::uint8_t(x >> (8 * i)));
}
void Put32(Bytes& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(std::uint8_t(x >> (8 * i)));
}

// The size field holds the payload length without the padding byte, though the next chunk must
// start at an even offset. A 5-byte payload is written with size 5 and takes 4 + 4 + 5 + 1 = 14
// bytes.
Bytes Chunk(const char* fourcc, const Bytes& payload) {
  Bytes c(fourcc, fourcc + 4);
  Put32(c, std::uint32_t(payload.size()));
  c.insert(c.end(), payload.begin(), payload.end());
  if (payload.size() % 2 != 0) c.push_back(0);
  return c;
}

Bytes Riff(const Bytes& chunks) {
  Bytes f{'R', 'I', 'F', 'F'};
  // The RIFF size leaves out the tag and the size field itself but counts the four bytes of
  // "WEBP", hence the 4.
  Put32(f, std::uint32_t(chunks.size() + 4));
  f.insert(f.end(), {'W', 'E', 'B', 'P'});
  f.insert(f.end(), chunks.begin(), chunks.end());
  return f;
}

// The canvas size is stored less one, so 21 x 13 is written as 20 and 12, and a zero side cannot
// be expressed. The payload is 4 + 3 + 3 = 10 bytes, the length ImageChunks skips.
Bytes Vp8x(std::uint8_t flags, int w, int h) {
  Bytes p{flags, 0, 0, 0};
  Put24(p, std::uint32_t(w - 1));
  Put24(p, std::uint32_t(h - 1));
  return Chunk("VP8X", p);
}

// The image chunks of a file libwebp made (ALPH and VP8, or VP8L), without its header.
Bytes ImageChunks(const Bytes& file) {
  // 12 bytes are the RIFF tag, the size and "WEBP". An extended file then has a VP8X chunk, 8
  // bytes of header and 10 of payload, which must go because the caller writes its own.
  std::size_t at = 12;
  if (std::memcmp(&file[at], "VP8X", 4) == 0) at += 8 + 10;
  return Bytes(file.begin() + std::ptrdiff_t(at), file.end());
}

// Pixels as RGBA, alpha from `alpha` (255 everywhere when absent).
Bytes Rgba(const Image& image, const std::function<int(int, int)>& alpha) {
  Bytes rgba;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgb p = image.at(x, y);
      rgba.insert(rgba.end(), {p.r, p.g, p.b, std::uint8_t(alpha ? alpha(x, y) : 255)});
    }
  }
  return rgba;
}

// Unlike Rgba, this calls alpha unconditionally, so an empty function would throw.
Image Composited(const Image& image, const std::function<int(int, int)>& alpha) {
  return MakeImage(image.width, image.height, [&](int x, int y) {
    const Rgb p = image.at(x, y);
    const int a = alpha(x, y);
    return Rgb{Over240(p.r, a), Over240(p.g, a), Over240(p.b, a)};
  });
}

}  // namespace

std::vector<std::uint8_t> EncodeWebp(const Image& image, const std::function<int(int, int)>& alpha,
                                     bool lossless, int quality) {
  const Bytes rgba = Rgba(image, alpha);
  std::uint8_t* out = nullptr;
  const std::size_t size = lossless ? WebPEncodeLosslessRGBA(rgba.data(), image.width, image.height,
                                                             image.width * 4, &out)
                                    : WebPEncodeRGBA(rgba.data(), image.width, image.height,
                                                     image.width * 4, float(quality), &out);
  // The buffer belongs to libwebp, so it is copied before WebPFree releases it. A failed encode
  // reports size 0 and gives an empty vector.
  Bytes bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

Image Pattern(int w, int h) {
  return MakeImage(w, h, [](int x, int y) {
    // The casts wrap modulo 256, which gives sharp jumps between neighbours: red at (20, 12) is
    // 740 + 132 = 872, stored as 104.
    return Rgb{std::uint8_t(x * 37 + y * 11), std::uint8_t(x * 5 + y * 53),
               std::uint8_t(x * y * 7)};
  });
}

std::vector<PictureCase> WebpCases() {
  std::vector<PictureCase> cases;
  const Image g = Gradient(48, 32);
  const Image p = Pattern(21, 13);
  const auto alpha = [](int x, int y) { return (x * 29 + y * 67) % 256; };
  cases.push_back({"WebpLossy", EncodeWebp(g, {}, false, 95), g, 24, 6});
  cases.push_back({"WebpLossless", EncodeWebp(p, {}, true, 0), p, 24, 0});
  cases.push_back({"WebpLossless1x1", EncodeWebp(Pattern(1, 1), {}, true, 0), Pattern(1, 1), 24});
  cases.push_back(
      {"WebpLosslessAlpha", EncodeWebp(p, alpha, true, 0), Composited(p, alpha), 32, 0});
  // Lossy colours; the alpha plane is kept losslessly.
  const auto soft = [](int x, int) { return x < 16 ? 255 : x < 32 ? 128 : 0; };
  cases.push_back({"WebpLossyAlpha", EncodeWebp(g, soft, false, 95), Composited(g, soft), 32, 6});

  const Bytes plain = EncodeWebp(p, {}, true, 0);
  for (int o = 1; o <= 8; ++o) {
    // Flag 0x08 announces EXIF metadata. The canvas keeps the stored, unturned size even for
    // orientations that swap the sides; just the expected picture is turned.
    Bytes chunks = Vp8x(0x08, p.width, p.height);
    const Bytes image = ImageChunks(plain);
    chunks.insert(chunks.end(), image.begin(), image.end());
    const Bytes exif = Chunk("EXIF", ExifOrientationBlock(o));
    chunks.insert(chunks.end(), exif.begin(), exif.end());
    cases.push_back({"WebpExifOrientation" + std::to_string(o), Riff(chunks), Upright(p, o), 24});
  }
  {
    // A turned lossy picture without alpha: rows kept with alpha are still 3 bytes.
    Bytes chunks = Vp8x(0x08, g.width, g.height);
    const Bytes image = ImageChunks(EncodeWebp(g, {}, false, 95));
    chunks.insert(chunks.end(), image.begin(), image.end());
    const Bytes exif = Chunk("EXIF", ExifOrientationBlock(6));
    chunks.insert(chunks.end(), exif.begin(), exif.end());
    cases.push_back({"WebpLossyExifOrientation6", Riff(chunks), Upright(g, 6), 24, 6});
  }

  // Two frames on a 10 x 8 canvas; the first covers a part of it, at (2, 2).
  {
    const Image first = Pattern(6, 4), second = Gradient(10, 8);
    auto frame = [](const Image& f, int x, int y) {
      Bytes payload;
      // Frame offsets are stored halved, so x and y must be even: (2, 2) is written as 1, 1. With
      // the sizes, duration and flags this makes 16 bytes before the nested image chunks.
      Put24(payload, std::uint32_t(x / 2));
      Put24(payload, std::uint32_t(y / 2));
      Put24(payload, std::uint32_t(f.width - 1));
      Put24(payload, std::uint32_t(f.height - 1));
      Put24(payload, 100);   // milliseconds
      payload.push_back(2);  // no blending, no disposal
      const Bytes image = ImageChunks(EncodeWebp(f, {}, true, 0));
      payload.insert(payload.end(), image.begin(), image.end());
      return Chunk("ANMF", payload);
    };
    // Flag 0x02 marks an animation; ANIM has to come before the frames.
    Bytes chunks = Vp8x(0x02, 10, 8);
    const Bytes anim = Chunk("ANIM", {0, 0, 255, 255, 0, 0});  // opaque blue background, looped
    const Bytes f1 = frame(first, 2, 2), f2 = frame(second, 0, 0);
    for (const Bytes* b : {&anim, &f1, &f2}) chunks.insert(chunks.end(), b->begin(), b->end());
    // The first frame fills columns 2 to 7 and rows 2 to 5. Elsewhere 240 grey is expected, not
    // the colour in ANIM, and showing the second frame would fail since it covers the whole
    // canvas.
    const Image expected = MakeImage(10, 8, [&](int x, int y) {
      const bool inside = x >= 2 && x < 8 && y >= 2 && y < 6;
      return inside ? first.at(x - 2, y - 2) : Rgb{240, 240, 240};
    });
    cases.push_back({"WebpAnimatedShowsFirstFrame", Riff(chunks), expected, 24});
  }
  return cases;
}

}  // namespace jx::test
