/*
 * Writes a palette bitmap of 1, 4 or 8 bits per pixel as a single-frame GIF through giflib. The
 * colour table becomes the file's global map, then each row is unpacked to one index per byte and
 * handed to the encoder from the top down. Encoded bytes reach the output file through a callback,
 * and the file is committed once the encoder has closed without error.
 */
#include "platform/picture/GifEncoder.h"

#include <gif_lib.h>

#include <cstdio>
#include <vector>

#include "platform/picture/Encoders.h"
#include "platform/picture/OutputFile.h"

namespace jx::platform {

namespace {

// GIF stores each side in 16 bits.
constexpr std::int32_t kLargestSide = 65535;

// A short count from fwrite is passed back as it is, which giflib takes as a failed write.
int WriteToFile(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* file = static_cast<std::FILE*>(gif->UserData);
  return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(length), file));
}

// Closes the encoder (flushing what it holds) unless that was done already.
struct GifWriter {
  GifFileType* gif = nullptr;
  ~GifWriter() {
    if (gif != nullptr) {
      int error = 0;
      EGifCloseFile(gif, &error);
    }
  }
  bool Close() {
    int error = 0;
    const bool ok = EGifCloseFile(gif, &error) == GIF_OK;
    gif = nullptr;  // freed either way
    return ok;
  }
};

struct ColourMap {
  ColorMapObject* map = nullptr;
  ~ColourMap() { GifFreeMapObject(map); }
};

// One index per pixel of row `y` (counted from the top).
void UnpackRow(const Bitmap& picture, std::int32_t y, std::vector<GifPixelType>& line) {
  const std::uint8_t* row = picture.TopRow(y);
  const int bits = picture.BitCount();
  for (std::size_t x = 0; x < line.size(); ++x) {
    switch (bits) {
      case 8:
        line[x] = row[x];
        break;
      case 4:
        // The left pixel of a pair sits in the high four bits: x = 5 takes the low half of row[2].
        line[x] = static_cast<GifPixelType>((x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2]) & 0x0F);
        break;
      default:
        // The leftmost pixel is the top bit: x = 10 reads row[1] shifted right by 5.
        line[x] = static_cast<GifPixelType>((row[x / 8] >> (7 - x % 8)) & 1);
        break;
    }
  }
}

}  // namespace

void WriteGif(const Bitmap& picture, const std::string& path) {
  const int bits = picture.BitCount();
  const auto& table = picture.ColourTable();
  // The table must be full, as GifMakeMapObject accepts just powers of two.
  if ((bits != 1 && bits != 4 && bits != 8) || table.size() != (std::size_t{1} << bits) ||
      picture.Width() > kLargestSide || picture.Height() > kLargestSide) {
    RaiseEncoderFailure(encoder_status::kInvalidParameter);
  }

  std::vector<GifColorType> colours;
  for (const RgbQuad& q : table) colours.push_back(GifColorType{q.red, q.green, q.blue});
  ColourMap map;
  map.map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  if (map.map == nullptr) RaiseEncoderFailure(encoder_status::kOutOfMemory);

  OutputFile file(path);
  // Declared after the file and the map so that it is destroyed first: closing the encoder may
  // still write to the stream.
  GifWriter writer;
  int error = 0;
  writer.gif = EGifOpen(file.Stream(), WriteToFile, &error);
  if (writer.gif == nullptr) RaiseEncoderFailure(encoder_status::kOutOfMemory);
  if (EGifPutScreenDesc(writer.gif, picture.Width(), picture.Height(), bits, 0, map.map) !=
          GIF_OK ||
      EGifPutImageDesc(writer.gif, 0, 0, picture.Width(), picture.Height(), false, nullptr) !=
          GIF_OK) {
    RaiseEncoderFailure(encoder_status::kGenericError);
  }
  std::vector<GifPixelType> line(static_cast<std::size_t>(picture.Width()));
  for (std::int32_t y = 0; y < picture.Height(); ++y) {
    UnpackRow(picture, y, line);
    if (EGifPutLine(writer.gif, line.data(), picture.Width()) != GIF_OK) {
      RaiseEncoderFailure(encoder_status::kWin32Error);
    }
  }
  // Closing writes the GIF's trailer, so it can fail too and has to succeed before the commit.
  if (!writer.Close()) RaiseEncoderFailure(encoder_status::kWin32Error);
  file.Commit();
}

}  // namespace jx::platform
