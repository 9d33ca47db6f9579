#pragma once
#include <cstdint>

#include "platform/picture/ClaimedSize.h"

struct tiff;

namespace jx::platform {

// TIFF, with its first directory read: the decoded strips or tiles (at least one sample of
// `bitsPerSample` per pixel) against the byte counts the file lists (each within the file, and
// all together at most the file): one byte per byte uncompressed, 64 for PackBits, 2731 for LZW,
// 1032 for deflate and PixarLog (deflate of 16-bit samples), 65536 for the other codings (zstd
// reaches 32768 with blocks of one byte repeated; a blank fax page, a bit a row, as many bytes a
// byte as it is pixels wide).
void CheckTiffClaim(tiff* tif, std::uint64_t fileBytes);

}  // namespace jx::platform
