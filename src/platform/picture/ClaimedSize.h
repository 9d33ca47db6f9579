#pragma once
// What a picture's file can hold. A header claims a size, and the pixels of that size must come
// out of the bytes that follow; every coding has a best case (deflate gives at most 1032 bytes
// for one, an LZW code at most 4096 pixels, ...). A header claiming more pixels than its file
// could give at its coding's best is damaged: the checks below refuse it as invalid picture data
// (FailInvalidPicture) when the header is read, before anything of the claimed size is
// allocated or decoded, so that a tiny file never costs the time and memory of a huge picture.
//
// Where a coding has no such best case (a lossless WebP or an arithmetic-coded JPEG of one
// colour is a few hundred bytes at any size; HEVC, AV1, run-length bitmaps and TIFF's other
// codings come close), a ratio stands in that the files their encoders make stay well within.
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
// WebP, arithmetic-coded JPEG, HEIF's coded images. The most compressible files libwebp, libjpeg
// and libheif make at 8000 x 8000 stay below a third of it.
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
// Half a bit per block of margin is left (a quarter of the sequential minimum). Arithmetic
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
// 1032 for deflate and PixarLog (deflate of 16-bit samples), 65536 for the other codings
// (zstd's best is 32768, a blank fax page's a byte per bit of a row).
void CheckTiffClaim(tiff* tif, std::uint64_t fileBytes);

// HEIF: kDenseCodingPixelsPerByte of the coded data the primary image is made from
// (HeifCodedBytes), so that tiles sharing data or metadata standing in for it count nothing.
void CheckHeifClaim(std::uint64_t width, std::uint64_t height, std::uint64_t codedBytes);

// Run-length bitmaps: their runs give at most 255 pixels for two bytes, but end of line, delta
// and end of bitmap skip any number of pixels for nothing, so no size is bounded by the file.
// Encoders write every row, and end it with two bytes at least: 8192 pixels a byte take rows
// of 16384 pixels that are nothing but an end of line.
void CheckRunLengthBmpClaim(std::uint64_t width, std::uint64_t height, std::uint64_t fileBytes);

}  // namespace jx::platform
