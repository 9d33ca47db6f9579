#pragma once
// What a picture's file can hold. A header claims a size, and the pixels of that size must come
// out of the bytes that follow; every coding has a best case (deflate gives at most 1032 bytes
// for one, an LZW code at most 4096 pixels, ...). A header claiming more pixels than its file
// could give at its coding's best is damaged: the checks below refuse it as invalid picture data
// (FailInvalidPicture) when the header is read, before anything of the claimed size is
// allocated or decoded, so that a tiny file never costs the time and memory of a huge picture.
//
// Where a coding has no such best case (a lossless WebP or an arithmetic-coded JPEG of one
// colour is a few hundred bytes at any size, a run-length bitmap ends with two bytes whatever is
// left; AV1 and TIFF's other codings come close), a ratio stands in that the files their
// encoders make at the sizes pictures have stay within. Beyond it such a file is refused, however
// genuine: a picture of one colour in a few bytes is no picture to join at a size past 4096
// square.
#include <cstdint>

struct jpeg_decompress_struct;
struct tiff;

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

// The checks. `fileBytes` counts from the picture's first byte to the end of its file.

// Refuses more than `pixelsPerByte` pixels for each byte.
void CheckClaimedPixels(std::uint64_t pixels, std::uint64_t pixelsPerByte, std::uint64_t fileBytes);

// PNG: the filtered rows (their exact length, from the size, depth, colour type and interlace)
// are the output of deflate, which gives at most 1032 bytes per byte. Also refuses a depth the
// colour type does not take, and an unknown interlace method.
void CheckPngClaim(std::uint64_t width, std::uint64_t height, int bitDepth, int colourType,
                   int interlaceMethod, std::uint64_t fileBytes);

// JPEG, after jpeg_read_header (which stops at the first scan): with Huffman coding every 8 x 8
// block of every component of the first scan takes at least two codes of a bit each (the DC
// difference and an AC code), in a progressive file's first scan (which must be a DC scan) one.
// A component sampled less than the most has fewer blocks, which are counted. Only a quarter of
// that least is asked (libjpeg's optimised tables reach it exactly with one colour). Arithmetic
// coding takes kDenseCodingPixelsPerByte.
void CheckJpegClaim(const jpeg_decompress_struct& cinfo, std::uint64_t fileBytes);

// GIF: an LZW code of w bits gives at most 2^w - 5 pixels, so at most 4091 for 12 bits, the
// widest: 2731 pixels per byte (for the frame; the screen is held to the same).
void CheckGifClaim(std::uint64_t width, std::uint64_t height, std::uint64_t fileBytes);

// WebP: lossy (VP8) pictures code each 16 x 16 macroblock's modes with at least 3.4 bits (fixed
// probabilities); one bit per macroblock is asked. Lossless and animated ones take
// kDenseCodingPixelsPerByte.
void CheckWebpClaim(std::uint64_t width, std::uint64_t height, bool lossy, std::uint64_t fileBytes);

// TIFF, with its first directory read: the decoded strips or tiles (at least one sample of
// `bitsPerSample` per pixel) against the byte counts the file lists (each within the file, and
// all together at most the file): one byte per byte uncompressed, 64 for PackBits, 2731 for LZW,
// 1032 for deflate and PixarLog (deflate of 16-bit samples), 65536 for the other codings (zstd
// reaches 32768 with blocks of one byte repeated; a blank fax page, a bit a row, as many bytes a
// byte as it is pixels wide).
void CheckTiffClaim(tiff* tif, std::uint64_t fileBytes);

// HEIF: kDenseCodingPixelsPerByte of the coded data the primary image is made from
// (HeifCodedBytes), so that tiles sharing data or metadata standing in for it count nothing.
void CheckHeifClaim(std::uint64_t width, std::uint64_t height, std::uint64_t codedBytes);

// JPEG XL: kDenseCodingPixelsPerByte of the file (lossless modular coding of one colour gives
// about 25000 pixels a byte at 8000 x 8000).
void CheckJxlClaim(std::uint64_t width, std::uint64_t height, std::uint64_t fileBytes);

// Run-length bitmaps: their runs give at most 255 pixels for two bytes, but end of line, delta
// and end of bitmap skip any number of pixels for nothing, so no size is bounded by the file.
// Encoders write every row, and end it with two bytes at least: 8192 pixels a byte take rows
// of 16384 pixels that are nothing but an end of line.
void CheckRunLengthBmpClaim(std::uint64_t width, std::uint64_t height, std::uint64_t fileBytes);

}  // namespace jx::platform
