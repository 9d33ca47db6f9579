#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/MappedBytes.h"
#include "platform/rows/PictureRows.h"

namespace jx {

// Pictures of a part decoded ahead of the drawing on a few threads of their own: a picture's
// rows are decoded in pieces into memory while the bands above it are still drawn, as far as a
// horizon that the drawing moves down band by band. So in a tall join the next pictures decode
// on other cores while the current one is drawn, and what waits in memory is never more than
// the rows between the drawing and the horizon. One serves the parts of a run one after
// another: its threads, and the memory they took, are kept from part to part.
class ReadAhead {
 public:
  // `threads` decoding threads, started with the first picture given (none: rows are decoded
  // only as they are read). Ahead and its pictures are used from one thread at a time.
  explicit ReadAhead(int threads);
  ~ReadAhead();  // after every picture it gave
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  bool Decodes() const { return wanted_ > 0 || !threads_.empty(); }

  // A part begins: rows above `row` may be decoded ahead; the horizon only moves down.
  void StartPart(std::int32_t row = 0);
  void SetHorizon(std::int32_t row);

  // `rows`, whose first row is placed at row `top` of the part, decoded ahead in pieces of
  // `pieceRows` rows. The rows read from it are those of `rows`, in order; a failure is raised
  // where `rows` raised it, after the rows before it.
  std::unique_ptr<platform::PictureRows> Ahead(std::unique_ptr<platform::PictureRows> rows,
                                               std::int32_t top, std::int32_t pieceRows);

  // Runs task(i) for every i below its count, side by side where it can, and returns once all
  // have.
  using Share = std::function<void(std::size_t, const std::function<void(std::size_t)>&)>;
  // When `rows` came from Ahead: copies as many of its next rows as are decoded already, up to
  // `count`, into `out`, in pieces that `share` runs, and returns how many; 0 for rows of another
  // kind, or when none is decoded yet. What follows is read as before.
  static std::int32_t CopyDecoded(platform::PictureRows& rows, std::uint8_t* const* out,
                                  std::int32_t count, const Share& share);

 private:
  class Rows;
  struct Piece;
  struct Picture;
  void Work();
  // A picture with a piece to decode inside the horizon, or null; the lock held.
  Picture* NextWork();
  // Decodes the next piece of `p`; the lock held on entry and exit, not while decoding.
  void Decode(Picture& p, std::unique_lock<std::mutex>& lock);
  // A buffer of at least `size` bytes, one given back if any will do; the lock held.
  platform::MappedBytes TakeBuffer(std::size_t size);
  // Keeps a read piece's buffer for the next; the lock held.
  void GiveBack(platform::MappedBytes bytes);
  // True when every picture given is decoded and more buffers are kept than the next picture
  // wants at its start: an idle thread lets the rest go. The lock held.
  bool Trimming() const;
  static constexpr std::size_t kKeptSpare = 8;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Picture*> pictures_;
  // Buffers of read pieces: the pieces of the next pictures reuse them, so that the run maps
  // its memory once instead of piece by piece.
  std::vector<platform::MappedBytes> spare_;
  std::int32_t horizon_ = 0;
  bool stopping_ = false;
  int wanted_;                         // threads still to start
  std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

}  // namespace jx
