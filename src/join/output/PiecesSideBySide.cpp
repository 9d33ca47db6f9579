/*
 * Cuts each incoming band into column ranges and hands them to the writers of their pieces. Write
 * refills a piece's own band and passes it on; Finish then ends the writers that have not failed.
 */
#include "join/output/PiecesSideBySide.h"

#include <cstring>

namespace jx {

PiecesSideBySide::PiecesSideBySide(std::vector<Piece> pieces, std::int32_t bandRows,
                                   int bytesPerPixel)
    : pieces_(std::move(pieces)) {
  bands_.reserve(pieces_.size());
  // Walks pieces_, since the parameter has been moved from by now.
  for (const Piece& piece : pieces_)
    bands_.push_back(std::make_unique<Band>(piece.width, bandRows, bytesPerPixel));
}

void PiecesSideBySide::Write(const Band& band) {
  const auto bytes = static_cast<std::size_t>(band.PixelBytes());
  for (std::size_t p = 0; p < pieces_.size(); ++p) {
    Piece& piece = pieces_[p];
    if (piece.failure) continue;
    Band& own = *bands_[p];
    own.Reset(band.Top(), band.Count());
    // Byte positions within a row: a piece from column 100 at 3 bytes a pixel starts at byte 300.
    const std::size_t offset = static_cast<std::size_t>(piece.from) * bytes;
    const std::size_t length = static_cast<std::size_t>(piece.width) * bytes;
    for (std::int32_t i = 0; i < band.Count(); ++i) {
      std::memcpy(own.Row(i), band.Rows()[i] + offset, length);
    }
    try {
      piece.writer->Write(own);
    } catch (const PartWriteFailure& f) {
      piece.failure = f;
    }
  }
}

void PiecesSideBySide::Finish() {
  for (Piece& piece : pieces_) {
    if (piece.failure) continue;
    try {
      piece.writer->Finish();
    } catch (const PartWriteFailure& f) {
      piece.failure = f;
    }
  }
}

}  // namespace jx
