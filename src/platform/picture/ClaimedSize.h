#pragma once
// What a picture's file can hold. A header claims a size, and the pixels of that size must come
// out of the bytes that follow; every coding has a best case (deflate gives at most 1032 bytes
// for one, an LZW code at most 4096 pixels, ...). A header claiming more pixels than its file
// could give at its coding's best is damaged: the checks (below, and each format's in its folder)
// refuse it as invalid picture data (FailInvalidPicture) when the header is read, before
// anything of the claimed size is allocated or decoded, so that a tiny file never costs the time
// and memory of a huge picture.
//
// Where a coding has no such best case (a lossless WebP or an arithmetic-coded JPEG of one
// colour is a few hundred bytes at any size, a run-length bitmap ends with two bytes whatever is
// left; AV1 and TIFF's other codings come close), a ratio stands in that the files their
// encoders make at the sizes pictures have stay within. Beyond it such a file is refused, however
// genuine: a picture of one colour in a few bytes is no picture to join at a size past 4096
// square.
#include <cstdint>
#include <limits>

namespace jx::platform {

class ByteSource;

// Claims of up to this many pixels (4096 x 4096) are never refused here: whatever the file,
// they cost little, and odd but valid files (a small frame on a larger GIF screen, a sparse
// run-length bitmap) stay readable.
inline constexpr std::uint64_t kFreeClaimPixels = std::uint64_t{1} << 24;

// Pixels per byte of file for codings without a best case of their own: lossless and animated
// WebP, arithmetic-coded JPEG, HEIF's coded images. Of files of one colour at 8000 x 8000,
// libjpeg's arithmetic coding (338 bytes at any size) takes 0.72 of it, AV1 through libheif a
// third, lossless WebP from libwebp's methods 1 to 6 a tenth (its method 0 makes 38 bytes at any
// size: refused past kFreeClaimPixels), HEVC through libheif less than a hundredth.
inline constexpr std::uint64_t kDenseCodingPixelsPerByte = std::uint64_t{1} << 18;

// The bytes from a reader's start (its source's current position) to the end of the source.
std::uint64_t BytesAhead(const ByteSource& source);

// The checks, one for each format in its folder (formats/<name>/<Name>Claim.h). `fileBytes`
// counts from the picture's first byte to the end of its file.

// Refuses more than `pixelsPerByte` pixels for each byte.
void CheckClaimedPixels(std::uint64_t pixels, std::uint64_t pixelsPerByte, std::uint64_t fileBytes);

// The arithmetic of the checks, which never wraps.
namespace claim {

inline constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// a * b, or the largest value when that does not fit.
inline std::uint64_t Times(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? kMax : product;
}

inline std::uint64_t Plus(std::uint64_t a, std::uint64_t b) {
  return b > kMax - a ? kMax : a + b;
}

inline std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) {
  return a / b + (a % b != 0 ? 1 : 0);
}

// Deflate codes 258 bytes (a match of the longest length at distance 1) with two codes of a
// bit at the least: 1032 bytes for a byte, never more.
inline constexpr std::uint64_t kDeflateBytesPerByte = 1032;

// An LZW code of w bits (at most 12) stands for a string of at most 2^w - 5 entries: pixels for
// GIF, bytes for TIFF.
inline constexpr std::uint64_t kLzwPerByte = 8 * 4096 / 12 + 1;

}  // namespace claim

}  // namespace jx::platform
