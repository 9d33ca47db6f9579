#include "platform/picture/ClaimedSize.h"

#include <cstdio>

#include <jpeglib.h>
#include <tiffio.h>

#include <algorithm>
#include <limits>

#include "platform/picture/ByteSource.h"
#include "platform/picture/PictureReader.h"

namespace jx::platform {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// a * b, or the largest value when that does not fit.
std::uint64_t Times(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? kMax : product;
}

std::uint64_t Plus(std::uint64_t a, std::uint64_t b) {
  return b > kMax - a ? kMax : a + b;
}

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) {
  return a / b + (a % b != 0 ? 1 : 0);
}

// Deflate codes 258 bytes (a match of the longest length at distance 1) with two codes of a
// bit at the least: 1032 bytes for a byte, never more.
constexpr std::uint64_t kDeflateBytesPerByte = 1032;

// An LZW code of w bits (at most 12) stands for a string of at most 2^w - 5 entries: pixels for
// GIF, bytes for TIFF.
constexpr std::uint64_t kLzwPerByte = 8 * 4096 / 12 + 1;

constexpr std::uint64_t kPackBitsBytesPerByte = 64;        // 128 copies of a byte for two bytes
constexpr std::uint64_t kOtherTiffBytesPerByte = 1 << 16;  // see CheckTiffClaim in the header

// JPEG: the least any genuine file spends on a block is asked for only this part of.
constexpr std::uint64_t kJpegMargin = 4;

constexpr std::uint64_t kRunLengthBmpPixelsPerByte = 8192;

// The bytes of one PNG row of `width` pixels at `bits` per pixel, with its filter byte.
std::uint64_t PngRowBytes(std::uint64_t width, std::uint64_t bits) {
  return Plus(1, CeilDiv(Times(width, bits), 8));
}

int PngChannels(int colourType, int bitDepth) {
  switch (colourType) {
    case 0:
      return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16 ? 1
                                                                                                : 0;
    case 3:
      return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 ? 1 : 0;
    case 2:
    case 4:
    case 6: {
      if (bitDepth != 8 && bitDepth != 16) return 0;
      return colourType == 2 ? 3 : colourType == 4 ? 2 : 4;
    }
    default:
      return 0;
  }
}

}  // namespace

std::uint64_t BytesAhead(const ByteSource& source) {
  const std::uint64_t size = source.Size();
  const std::uint64_t at = source.Position();
  return at < size ? size - at : 0;
}

void CheckClaimedPixels(std::uint64_t pixels, std::uint64_t pixelsPerByte,
                        std::uint64_t fileBytes) {
  if (pixels <= kFreeClaimPixels) return;
  if (pixels > Times(pixelsPerByte, fileBytes)) FailInvalidPicture();
}

void CheckPngClaim(std::uint64_t width, std::uint64_t height, int bitDepth, int colourType,
                   int interlaceMethod, std::uint64_t fileBytes) {
  const int channels = PngChannels(colourType, bitDepth);
  if (channels == 0 || (interlaceMethod != 0 && interlaceMethod != 1)) FailInvalidPicture();
  if (Times(width, height) <= kFreeClaimPixels) return;
  const std::uint64_t bits = static_cast<std::uint64_t>(channels * bitDepth);
  std::uint64_t filtered = 0;
  if (interlaceMethod == 0) {
    filtered = Times(height, PngRowBytes(width, bits));
  } else {
    // Adam7: seven passes, each a grid of the picture; empty passes are not stored.
    static constexpr std::uint64_t kStartX[7] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr std::uint64_t kStepX[7] = {8, 8, 4, 4, 2, 2, 1};
    static constexpr std::uint64_t kStartY[7] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr std::uint64_t kStepY[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int p = 0; p < 7; ++p) {
      if (width <= kStartX[p] || height <= kStartY[p]) continue;
      const std::uint64_t cols = CeilDiv(width - kStartX[p], kStepX[p]);
      const std::uint64_t rows = CeilDiv(height - kStartY[p], kStepY[p]);
      filtered = Plus(filtered, Times(rows, PngRowBytes(cols, bits)));
    }
  }
  if (filtered > Times(kDeflateBytesPerByte, fileBytes)) FailInvalidPicture();
}

void CheckJpegClaim(const jpeg_decompress_struct& cinfo, std::uint64_t fileBytes) {
  const std::uint64_t width = cinfo.image_width, height = cinfo.image_height;
  const std::uint64_t pixels = Times(width, height);
  if (pixels <= kFreeClaimPixels) return;
  if (cinfo.arith_code) {
    // Adaptive binary decisions: a block of one colour costs next to nothing.
    CheckClaimedPixels(pixels, kDenseCodingPixelsPerByte, fileBytes);
    return;
  }
  // A progressive file starts with the first DC scan of its components; libjpeg refuses any
  // other first scan when it decodes.
  const bool progressive = cinfo.progressive_mode != 0;
  if (progressive && (cinfo.Ss != 0 || cinfo.Ah != 0)) FailInvalidPicture();
  std::uint64_t maxH = 1, maxV = 1;
  for (int i = 0; i < cinfo.num_components; ++i) {
    maxH =
        std::max<std::uint64_t>(maxH, static_cast<std::uint64_t>(cinfo.comp_info[i].h_samp_factor));
    maxV =
        std::max<std::uint64_t>(maxV, static_cast<std::uint64_t>(cinfo.comp_info[i].v_samp_factor));
  }
  // The blocks of each component the first scan codes (a component sampled less than the
  // most has fewer).
  std::uint64_t blocks = 0;
  for (int i = 0; i < cinfo.comps_in_scan; ++i) {
    const jpeg_component_info* c = cinfo.cur_comp_info[i];
    if (c == nullptr || c->h_samp_factor <= 0 || c->v_samp_factor <= 0) FailInvalidPicture();
    const std::uint64_t across =
        CeilDiv(Times(width, static_cast<std::uint64_t>(c->h_samp_factor)), maxH * DCTSIZE);
    const std::uint64_t down =
        CeilDiv(Times(height, static_cast<std::uint64_t>(c->v_samp_factor)), maxV * DCTSIZE);
    blocks = Plus(blocks, Times(across, down));
  }
  const std::uint64_t leastBits = Times(blocks, progressive ? 1 : 2);
  if (leastBits > Times(fileBytes, 8 * kJpegMargin)) FailInvalidPicture();
}

void CheckGifClaim(std::uint64_t width, std::uint64_t height, std::uint64_t fileBytes) {
  CheckClaimedPixels(Times(width, height), kLzwPerByte, fileBytes);
}

void CheckWebpClaim(std::uint64_t width, std::uint64_t height, bool lossy,
                    std::uint64_t fileBytes) {
  const std::uint64_t pixels = Times(width, height);
  if (pixels <= kFreeClaimPixels) return;
  if (!lossy) {
    CheckClaimedPixels(pixels, kDenseCodingPixelsPerByte, fileBytes);
    return;
  }
  const std::uint64_t macroblocks = Times(CeilDiv(width, 16), CeilDiv(height, 16));
  if (macroblocks > Times(fileBytes, 8)) FailInvalidPicture();
}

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

void CheckHeifClaim(std::uint64_t width, std::uint64_t height, std::uint64_t codedBytes) {
  CheckClaimedPixels(Times(width, height), kDenseCodingPixelsPerByte, codedBytes);
}

void CheckJxlClaim(std::uint64_t width, std::uint64_t height, std::uint64_t fileBytes) {
  CheckClaimedPixels(Times(width, height), kDenseCodingPixelsPerByte, fileBytes);
}

void CheckRunLengthBmpClaim(std::uint64_t width, std::uint64_t height, std::uint64_t fileBytes) {
  CheckClaimedPixels(Times(width, height), kRunLengthBmpPixelsPerByte, fileBytes);
}

}  // namespace jx::platform
