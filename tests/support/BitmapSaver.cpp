/*
 * Writes a 24-bit picture as an uncompressed BMP file. Save hands 24-bit output straight to the
 * picture's own SavePicture. For lower depths it first lets Reduce prepare the colours, then has
 * MatchColours draw the picture onto a palette bitmap, and lays out the file from that bitmap:
 * file header, info header, colour table, pixels. Reduce has to come before MatchColours because
 * it may put a new palette in cPal, which the matching is then given.
 */
#include "BitmapSaver.h"

#include <memory>
#include <span>
#include <vector>

#include "colour/OptimalReduction.h"
#include "colour/cColourReduceDIB.h"
#include "colour/cPalette.h"
#include "imaging/BitmapFileWriter.h"
#include "imaging/cDIBSection.h"
#include "platform/core/RuntimeError.h"
#include "platform/formats/bmp/BitmapInfoHeader.h"

namespace jx::test {

namespace {

// A 24-bit work picture of cDIB's size, the reducer's target.
std::unique_ptr<cDIBSection> WorkCopyOf(const cDIBSection& cDIB) {
  auto work = std::make_unique<cDIBSection>();
  if (!work->Create(cDIB.Width(), cDIB.Height())) Raise(err::kOutOfMemory);
  return work;
}

}  // namespace

// The caller's cPal is replaced at 4 bits, handed on for replacement at 8 bits, and left as it is
// at 1 bit and with ReductionApplyPalette.
void BitmapSaver::Reduce(cDIBSection& cDIB, std::unique_ptr<cPalette>& cPal,
                         std::int32_t eOutputColourDepth, std::int32_t eColourReductionMethod) {
  // An empty picture has nothing to reduce; drawing it then fails as without a reduction.
  if (cDIB.DIBSectionBitsPtr() == nullptr) return;
  cColourReduceDIB reducer;

  if (eColourReductionMethod == ReductionApplyPalette) {
    // At any depth below 24 bits, also one that then writes nothing.
    auto work = WorkCopyOf(cDIB);
    reducer.ApplyPalette(cDIB, *work, cPal.get(), true);
    return;
  }
  // ReductionNone and unknown values end here with picture and palette untouched.
  if (eColourReductionMethod != ReductionAutomatic) return;

  switch (eOutputColourDepth) {
    case Depth1Bit: {
      auto work = WorkCopyOf(cDIB);
      reducer.BlackAndWhite(cDIB, *work);
      return;
    }
    case Depth4Bit: {
      // A palette the caller passed in is dropped here in favour of the 16-colour one.
      cPal = std::make_unique<cPalette>();
      cPal->Create16Colour();
      auto work = WorkCopyOf(cDIB);
      reducer.ApplyPalette(cDIB, *work, *cPal, true);
      return;
    }
    case Depth8Bit:
      ReduceToOptimalPalette(cDIB, cPal);
      return;
    default:
      return;
  }
}

bool BitmapSaver::Save(const std::string& sFileName, cDIBSection& cDIB,
                       std::unique_ptr<cPalette>& cPal, std::int32_t eOutputColourDepth,
                       std::int32_t eColourReductionMethod) {
  if (eOutputColourDepth == Depth24Bit) return cDIB.SavePicture(sFileName);

  // Only ReductionNone asks for the matched colours back in cDIB. A method outside the three known
  // values neither reduces nor copies back, but the file is still written.
  bool copyBack = false;
  if (eColourReductionMethod == ReductionNone) {
    copyBack = true;
  } else if (eColourReductionMethod == ReductionApplyPalette ||
             eColourReductionMethod == ReductionAutomatic) {
    Reduce(cDIB, cPal, eOutputColourDepth, eColourReductionMethod);
  }

  const auto bitmap = MatchColours(cDIB, cPal, eOutputColourDepth, copyBack);
  // Without a palette bitmap the result is false and no file is opened.
  if (!bitmap) return false;

  const int bits = bitmap->BitCount();
  const std::size_t tableEntries = bitmap->ColourTable().size();
  platform::BitmapInfoHeader header;
  header.biSize = 40;
  header.biWidth = bitmap->Width();
  header.biHeight = bitmap->Height();
  header.biPlanes = 1;
  header.biBitCount = static_cast<std::uint16_t>(bits);
  header.biSizeImage = static_cast<std::uint32_t>(bitmap->SizeImage());

  std::vector<std::uint8_t> info;
  info.reserve(40 + 4 * tableEntries);
  const auto headerBytes = header.Bytes();
  info.insert(info.end(), headerBytes.begin(), headerBytes.end());
  // A BMP colour table stores four bytes an entry, in the order blue, green, red and a reserved
  // zero.
  for (const auto& q : bitmap->ColourTable()) {
    info.insert(info.end(), {q.blue, q.green, q.red, 0});
  }
  // The pixels start after the 14-byte file header, the 40-byte info header and the table: a table
  // of 256 entries gives 14 + 40 + 1024 = 1078, one of 2 entries gives 62.
  const std::int32_t offBits = static_cast<std::int32_t>(14 + info.size());
  const std::int32_t bfSize = CheckedAdd(offBits, bitmap->SizeImage());
  const auto fileHeader = platform::BitmapFileHeader(static_cast<std::uint32_t>(bfSize),
                                                     static_cast<std::uint32_t>(offBits));
  return WriteBitmapFile(
      sFileName, BitmapErrorSource(), fileHeader, info,
      std::span<const std::uint8_t>(bitmap->Bits(), static_cast<std::size_t>(bitmap->SizeImage())));
}

}  // namespace jx::test
