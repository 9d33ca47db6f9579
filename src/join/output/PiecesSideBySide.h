#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "join/output/PartWriter.h"

namespace jx {

// Writes the bands of a left-to-right strip into the pieces it is cut into, which lie side by
// side: every band goes to each piece's writer at once, as the piece's own columns. A piece
// whose writer fails is left out from then on and its failure kept, so the others go on; none
// is committed here, since each is put in place on its own.
class PiecesSideBySide final : public PartWriter {
 public:
  struct Piece {
    std::int32_t from = 0;  // the first column of the strip it takes
    std::int32_t width = 0;
    std::unique_ptr<PartWriter> writer;
    std::optional<PartWriteFailure> failure;
  };
  PiecesSideBySide(std::vector<Piece> pieces, std::int32_t bandRows, int bytesPerPixel);
  void Write(const Band& band) override;
  void Finish() override;
  void Commit() override {}

  std::vector<Piece>& Pieces() { return pieces_; }

 private:
  std::vector<Piece> pieces_;
  std::vector<std::unique_ptr<Band>> bands_;  // one per piece, its columns of the band last written
};

}  // namespace jx
