/*
 * Encodes a palette bitmap as a one-picture GIF through giflib. Both WriteGif overloads check the
 * bitmap first; the stream one then builds a GifBandWriter, whose constructor writes all that
 * precedes the pixels, hands it rows from the top down and ends with Finish. The path overload
 * wraps this in an OutputFile. The giflib handle is the state that the writer's methods share.
 */
#include "platform/formats/gif/GifEncoder.h"

#include <gif_lib.h>

#include <cstdio>
#include <vector>

#include "platform/formats/gif/GifBandWriter.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/OutputFile.h"

namespace jx::platform {

namespace {

constexpr std::int32_t kLargestSide = kGifMaxSide;

// Returns the bytes really written: a short count is how giflib learns that the stream failed.
int WriteToFile(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* file = static_cast<std::FILE*>(gif->UserData);
  return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(length), file));
}

// Frees the map on every way out of the constructor, exceptions included. giflib makes its own
// copy for the screen descriptor, so the map need not live as long as the encoder.
struct ColourMap {
  ColorMapObject* map = nullptr;
  ~ColourMap() { GifFreeMapObject(map); }
};

}  // namespace

GifBandWriter::GifBandWriter(std::FILE* file, std::int32_t width, std::int32_t height, int bitCount,
                             const std::vector<RgbQuad>& table, int transparent)
    : width_(width), bits_(bitCount) {
  const std::size_t entries = table.size();
  // A power of two shares no bit with the number below it: 16 & 15 is 0, while 12 & 11 is 8.
  const bool powerOfTwo = entries >= 2 && (entries & (entries - 1)) == 0;
  const bool tableFits =
      entries == (std::size_t{1} << bitCount) || (bitCount == 8 && powerOfTwo && entries < 256);
  if ((bitCount != 1 && bitCount != 4 && bitCount != 8) || !tableFits || width <= 0 ||
      height <= 0 || width > kLargestSide || height > kLargestSide || transparent < -1 ||
      transparent >= static_cast<int>(entries)) {
    RaiseEncoderFailure(encoder_status::kInvalidParameter);
  }
  // The smallest depth that holds the table: 16 entries give 4, even when the rows are 8 bits.
  int tableBits = 1;
  while ((std::size_t{1} << tableBits) < entries) ++tableBits;
  std::vector<GifColorType> colours;
  for (const RgbQuad& q : table) colours.push_back(GifColorType{q.red, q.green, q.blue});
  ColourMap map;
  map.map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  if (map.map == nullptr) RaiseEncoderFailure(encoder_status::kOutOfMemory);
  line_.resize(static_cast<std::size_t>(width));

  int error = 0;
  gif_ = EGifOpen(file, WriteToFile, &error);
  if (gif_ == nullptr) RaiseEncoderFailure(encoder_status::kOutOfMemory);
  // The graphic control extension is a GIF89a block; a file without one stays GIF87a.
  if (transparent >= 0) EGifSetGifVersion(gif_, true);
  if (EGifPutScreenDesc(gif_, width, height, tableBits, 0, map.map) != GIF_OK) {
    RaiseEncoderFailure(encoder_status::kGenericError);
  }
  // A graphic control extension applies to the image after it, so it has to precede the image
  // descriptor.
  if (transparent >= 0) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    control.DelayTime = 0;
    control.TransparentColor = transparent;
    GifByteType block[4];
    const auto length = EGifGCBToExtension(&control, block);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block) != GIF_OK) {
      RaiseEncoderFailure(encoder_status::kGenericError);
    }
  }
  if (EGifPutImageDesc(gif_, 0, 0, width, height, false, nullptr) != GIF_OK) {
    RaiseEncoderFailure(encoder_status::kGenericError);
  }
}

// Closes the encoder only when Finish has not; an error is dropped here because a destructor must
// not throw.
GifBandWriter::~GifBandWriter() {
  if (gif_ != nullptr) {
    int error = 0;
    EGifCloseFile(gif_, &error);
  }
}

void GifBandWriter::Write(const std::uint8_t* const* rows, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* row = rows[i];
    // giflib wants one index per byte in a buffer it may alter, so even 8-bit rows are copied.
    GifPixelType* line = line_.data();
    switch (bits_) {
      case 8:
        for (std::size_t x = 0; x < line_.size(); ++x) line[x] = row[x];
        break;
      case 4:
        for (std::size_t x = 0; x < line_.size(); ++x) {
          // Even pixels sit in the high half: byte 0xA7 gives index 10, then 7.
          line[x] = static_cast<GifPixelType>((x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2]) & 0x0F);
        }
        break;
      default:
        for (std::size_t x = 0; x < line_.size(); ++x) {
          // Pixel 10 is in byte 1, shifted down by 7 - 2 = 5.
          line[x] = static_cast<GifPixelType>((row[x / 8] >> (7 - x % 8)) & 1);
        }
        break;
    }
    if (EGifPutLine(gif_, line, width_) != GIF_OK) {
      RaiseEncoderFailure(encoder_status::kWin32Error);
    }
  }
}

void GifBandWriter::Finish() {
  int error = 0;
  const bool ok = EGifCloseFile(gif_, &error) == GIF_OK;
  gif_ = nullptr;  // freed either way
  if (!ok) RaiseEncoderFailure(encoder_status::kWin32Error);
}

namespace {

// Stricter than the writer's own check: an 8-bit bitmap needs all 256 entries here.
void RefuseForGif(const Bitmap& picture) {
  const int bits = picture.BitCount();
  if ((bits != 1 && bits != 4 && bits != 8) ||
      picture.ColourTable().size() != (std::size_t{1} << bits) || picture.Width() > kLargestSide ||
      picture.Height() > kLargestSide) {
    RaiseEncoderFailure(encoder_status::kInvalidParameter);
  }
}

}  // namespace

void WriteGif(const Bitmap& picture, std::FILE* file, int transparent) {
  RefuseForGif(picture);
  GifBandWriter writer(file, picture.Width(), picture.Height(), picture.BitCount(),
                       picture.ColourTable(), transparent);
  for (std::int32_t y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* row = picture.TopRow(y);
    writer.Write(&row, 1);
  }
  writer.Finish();
}

void WriteGif(const Bitmap& picture, const std::string& path, int transparent) {
  // Checked before the output file is made, so a refused bitmap never gets that far.
  RefuseForGif(picture);
  OutputFile file(path);
  WriteGif(picture, file.Stream(), transparent);
  // Reached only when every row and the trailer went through without an exception.
  file.Commit();
}

}  // namespace jx::platform
