#include <png.h>

#include <vector>

#include "platform/picture/Encoders.h"
#include "platform/picture/OutputFile.h"

namespace jx::platform {

namespace {

[[noreturn]] void PngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

struct PngEncoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngEncoder() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

// Calls into libpng; the jump target's frame holds no C++ object with a destructor.
bool WriteSafe(PngEncoder* e, std::FILE* file, const Bitmap* picture, const png_color* palette,
               int paletteSize) {
  if (setjmp(png_jmpbuf(e->png))) return false;
  png_init_io(e->png, file);
  // zlib level 3: on photographs less than half the time of the default level 6 for about 2 %
  // more bytes.
  png_set_compression_level(e->png, 3);
  const int depth = picture->BitCount() == 24 ? 8 : picture->BitCount();
  const int type = picture->BitCount() == 24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE;
  png_set_IHDR(e->png, e->info, static_cast<png_uint_32>(picture->Width()),
               static_cast<png_uint_32>(picture->Height()), depth, type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(e->png, e->info, palette, paletteSize);
  png_write_info(e->png, e->info);
  if (type == PNG_COLOR_TYPE_RGB) png_set_bgr(e->png);
  // Rows of 1-, 4- and 8-bit bitmaps pack their pixels as PNG does: leftmost in the high bits.
  for (std::int32_t y = 0; y < picture->Height(); ++y) {
    png_write_row(e->png, picture->TopRow(y));
  }
  png_write_end(e->png, e->info);
  return true;
}

}  // namespace

void WritePng(const Bitmap& picture, const std::string& path) {
  const int bits = picture.BitCount();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
    RaiseEncoderFailure(encoder_status::kInvalidParameter);
  }
  std::vector<png_color> palette;
  for (const RgbQuad& q : picture.ColourTable()) palette.push_back({q.red, q.green, q.blue});
  if (bits != 24 && palette.size() != (std::size_t{1} << bits)) {
    RaiseEncoderFailure(encoder_status::kInvalidParameter);
  }
  OutputFile file(path);
  PngEncoder encoder;
  encoder.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (encoder.png == nullptr) RaiseEncoderFailure(encoder_status::kOutOfMemory);
  encoder.info = png_create_info_struct(encoder.png);
  if (encoder.info == nullptr) RaiseEncoderFailure(encoder_status::kOutOfMemory);
  if (!WriteSafe(&encoder, file.Stream(), &picture, palette.data(),
                 static_cast<int>(palette.size()))) {
    RaiseEncoderFailure(encoder_status::kGenericError);
  }
  file.Commit();
}

}  // namespace jx::platform
