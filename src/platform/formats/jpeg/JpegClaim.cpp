#include "platform/formats/jpeg/JpegClaim.h"

#include <cstdio>

#include <jpeglib.h>

#include <algorithm>

#include "platform/picture/PictureReader.h"

namespace jx::platform {

using namespace claim;

namespace {

// JPEG: the least any genuine file spends on a block is asked for only this part of.
constexpr std::uint64_t kJpegMargin = 4;

}  // namespace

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

}  // namespace jx::platform
