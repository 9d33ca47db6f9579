#include "platform/formats/tiff/TiffClaim.h"

#include <tiffio.h>

#include <algorithm>

#include "platform/picture/PictureReader.h"

namespace jx::platform {

using namespace claim;

namespace {

constexpr std::uint64_t kPackBitsBytesPerByte = 64;        // 128 copies of a byte for two bytes
constexpr std::uint64_t kOtherTiffBytesPerByte = 1 << 16;  // see CheckTiffClaim in TiffClaim.h

}  // namespace

void CheckTiffClaim(TIFF* tif, std::uint64_t fileBytes) {
  std::uint32_t width = 0, height = 0;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)) {
    FailInvalidPicture();
  }
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels <= kFreeClaimPixels) return;
  std::uint16_t bits = 1, samples = 1, compression = COMPRESSION_NONE, photometric = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  // Subsampled chroma is stored for fewer pixels than the picture has: only luma is counted.
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_YCBCR) {
    samples = 1;
  }
  const std::uint64_t decodedBits = Times(pixels, std::uint64_t{std::max<std::uint16_t>(bits, 1)} *
                                                      std::max<std::uint16_t>(samples, 1));

  // The listed bytes that lie in the file, the file's bytes counted once however many strips
  // share them.
  std::uint64_t listed = 0;
  if (compression == COMPRESSION_OJPEG) {
    listed = fileBytes;  // its data may sit where its JPEG interchange tags point, not its strips
  } else {
    // Each listed strip takes four bytes of the file at least (its offset and count); libtiff
    // adds up to a million missing ones as empty.
    const std::uint64_t strips =
        std::min<std::uint64_t>(TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif),
                                fileBytes / 4 + (1 << 20));
    for (std::uint32_t i = 0; i < strips && listed < fileBytes; ++i) {
      const std::uint64_t offset = TIFFGetStrileOffset(tif, i);
      if (offset >= fileBytes) continue;
      listed = Plus(listed, std::min(TIFFGetStrileByteCount(tif, i), fileBytes - offset));
    }
    listed = std::min(listed, fileBytes);
  }

  std::uint64_t perByte = kOtherTiffBytesPerByte;
  switch (compression) {
    case COMPRESSION_NONE:
      perByte = 1;
      break;
    case COMPRESSION_PACKBITS:
      perByte = kPackBitsBytesPerByte;
      break;
    case COMPRESSION_LZW:
      perByte = kLzwPerByte;
      break;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PIXARLOG:
      perByte = kDeflateBytesPerByte;
      break;
    default:
      break;
  }
  if (decodedBits > Times(Times(listed, perByte), 8)) FailInvalidPicture();
}

}  // namespace jx::platform
