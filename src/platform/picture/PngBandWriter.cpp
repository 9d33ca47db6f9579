/*
 * Writes a PNG through libpng, a band of rows at a time. The constructor writes the header chunks,
 * Write appends rows from the top down, and Finish ends the image after the last of them. A libpng
 * error jumps back to the Safe function that made the call, which returns false, and the member
 * function then raises the encoder failure.
 */
#include "platform/picture/PngBandWriter.h"

#include <png.h>

#include "platform/picture/Encoders.h"

namespace jx::platform {

namespace {

[[noreturn]] void PngError(png_structp png, png_const_charp) {
  // libpng requires that an error handler does not return, so this jumps to the latest setjmp and
  // drops the message.
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

struct PngBandEncoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Only frees memory: without Finish the PNG stays incomplete. `info` is still null when the
  // constructor raises between the two creations.
  ~PngBandEncoder() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

namespace {

bool StartSafe(PngBandEncoder* e, std::FILE* file, std::int32_t width, std::int32_t height,
               int bitCount, const png_color* palette, int paletteSize) {
  // Each Safe function sets the jump anew, because a target whose function has returned must not
  // be jumped to. The palette comes as a plain pointer, so the jump skips no destructor in this
  // frame.
  if (setjmp(png_jmpbuf(e->png))) return false;
  png_init_io(e->png, file);
  png_set_compression_level(e->png, 3);
  const bool direct = bitCount == 24 || bitCount == 32;
  // PNG counts depth by channel: 24 and 32 bits a pixel both give 8, while a palette picture keeps
  // its 1, 4 or 8 index bits.
  const int depth = direct ? 8 : bitCount;
  const int type = bitCount == 24   ? PNG_COLOR_TYPE_RGB
                   : bitCount == 32 ? PNG_COLOR_TYPE_RGB_ALPHA
                                    : PNG_COLOR_TYPE_PALETTE;
  png_set_IHDR(e->png, e->info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               depth, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Set before png_write_info, which writes the palette out; libpng keeps its own copy, so the
  // caller's vector may go afterwards.
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(e->png, e->info, palette, paletteSize);
  png_write_info(e->png, e->info);
  // Rows come blue first, and libpng swaps them to the red-first order that PNG stores.
  if (direct) png_set_bgr(e->png);
  return true;
}

bool WriteSafe(PngBandEncoder* e, const std::uint8_t* const* rows, std::int32_t count) {
  if (setjmp(png_jmpbuf(e->png))) return false;
  for (std::int32_t i = 0; i < count; ++i) png_write_row(e->png, rows[i]);
  return true;
}

bool FinishSafe(PngBandEncoder* e) {
  if (setjmp(png_jmpbuf(e->png))) return false;
  png_write_end(e->png, e->info);
  return true;
}

}  // namespace

PngBandWriter::PngBandWriter(std::FILE* file, std::int32_t width, std::int32_t height, int bitCount,
                             const std::vector<RgbQuad>& colourTable, int)
    : encoder_(std::make_unique<PngBandEncoder>()) {
  const bool direct = bitCount == 24 || bitCount == 32;
  // A palette picture needs its full table: 4 bits a pixel take exactly 1 << 4 = 16 colours.
  if ((bitCount != 1 && bitCount != 4 && bitCount != 8 && !direct) || width <= 0 || height <= 0 ||
      (!direct && colourTable.size() != (std::size_t{1} << bitCount))) {
    RaiseEncoderFailure(encoder_status::kInvalidParameter);
  }
  std::vector<png_color> palette;
  for (const RgbQuad& q : colourTable) palette.push_back({q.red, q.green, q.blue});
  encoder_->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  // `encoder_` is already constructed, so raising from here on still frees what libpng has made.
  if (encoder_->png == nullptr) RaiseEncoderFailure(encoder_status::kOutOfMemory);
  encoder_->info = png_create_info_struct(encoder_->png);
  if (encoder_->info == nullptr) RaiseEncoderFailure(encoder_status::kOutOfMemory);
  if (!StartSafe(encoder_.get(), file, width, height, bitCount, palette.data(),
                 static_cast<int>(palette.size()))) {
    RaiseEncoderFailure(encoder_status::kGenericError);
  }
}

PngBandWriter::~PngBandWriter() = default;

void PngBandWriter::Write(const std::uint8_t* const* rows, std::int32_t count) {
  if (!WriteSafe(encoder_.get(), rows, count)) RaiseEncoderFailure(encoder_status::kGenericError);
}

void PngBandWriter::Finish() {
  if (!FinishSafe(encoder_.get())) RaiseEncoderFailure(encoder_status::kGenericError);
}

}  // namespace jx::platform
