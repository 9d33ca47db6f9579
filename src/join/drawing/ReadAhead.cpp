#include "join/drawing/ReadAhead.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <new>
#include <system_error>
#include <vector>

namespace jx {

namespace {

// Rows decoded ahead are copied out in pieces of at least this many rows, in at most so many
// pieces: a band of a tall join goes to the cores that are free once the decoding is done.
constexpr std::int32_t kRowsToShare = 32;
constexpr std::int32_t kMostShares = 16;

}  // namespace

struct ReadAhead::Piece {
  platform::MappedBytes bytes;
  std::int32_t rows = 0;
  std::int32_t taken = 0;  // rows handed out
};

struct ReadAhead::Picture {
  std::unique_ptr<platform::PictureRows> rows;
  std::int32_t top = 0;
  std::int32_t height = 0;
  std::int32_t pieceRows = 1;
  std::size_t rowBytes = 0;
  std::int32_t decoded = 0;  // rows taken from `rows`
  std::deque<Piece> pieces;
  std::exception_ptr failure;  // after the rows decoded
  bool busy = false;           // a thread decodes a piece of it
};

// What the drawing reads: the decoded pieces, then the failure; rows nobody decoded yet are
// decoded by the reader itself.
class ReadAhead::Rows final : public platform::PictureRows {
 public:
  Rows(ReadAhead& owner, std::unique_ptr<platform::PictureRows> rows, std::int32_t top,
       std::int32_t pieceRows)
      : owner_(owner), info_(rows->Info()), pixelBytes_(rows->PixelBytes()) {
    picture_.rows = std::move(rows);
    picture_.top = top;
    picture_.pieceRows = std::max(pieceRows, 1);
    picture_.height = info_.height;
    picture_.rowBytes =
        static_cast<std::size_t>(info_.width) * static_cast<std::size_t>(pixelBytes_);
    {
      const std::lock_guard lock(owner_.mutex_);
      owner_.pictures_.push_back(&picture_);
    }
    owner_.changed_.notify_all();
  }

  ~Rows() override {
    std::unique_lock lock(owner_.mutex_);
    owner_.changed_.wait(lock, [&] { return !picture_.busy; });
    std::erase(owner_.pictures_, &picture_);
  }

  const platform::PictureInfo& Info() const override { return info_; }
  int PixelBytes() const override { return pixelBytes_; }
  std::int32_t RowsRead() const override { return handed_; }

  // See ReadAhead::CopyDecoded. Only this reader takes pieces off the front, and a decoding
  // thread only adds pieces behind, so the rows found stay where they are while copied.
  std::int32_t CopyDecoded(std::uint8_t* const* out, std::int32_t count, const Share& share) {
    std::vector<const std::uint8_t*> from;
    {
      const std::lock_guard lock(owner_.mutex_);
      for (Piece& piece : picture_.pieces) {
        for (; piece.taken < piece.rows && static_cast<std::int32_t>(from.size()) < count;
             ++piece.taken) {
          from.push_back(piece.bytes.data() +
                         static_cast<std::size_t>(piece.taken) * picture_.rowBytes);
        }
        if (static_cast<std::int32_t>(from.size()) == count) break;
      }
    }
    const auto n = static_cast<std::int32_t>(from.size());
    if (n == 0) return 0;
    const std::int32_t pieces = std::clamp<std::int32_t>(n / kRowsToShare, 1, kMostShares);
    share(static_cast<std::size_t>(pieces), [&](std::size_t k) {
      const auto i = static_cast<std::int32_t>(k);
      for (std::int32_t r = n * i / pieces; r < n * (i + 1) / pieces; ++r) {
        std::memcpy(out[r], from[static_cast<std::size_t>(r)], picture_.rowBytes);
      }
    });
    const std::lock_guard lock(owner_.mutex_);
    while (!picture_.pieces.empty() &&
           picture_.pieces.front().taken == picture_.pieces.front().rows) {
      owner_.GiveBack(std::move(picture_.pieces.front().bytes));
      picture_.pieces.pop_front();
    }
    handed_ += n;
    return n;
  }

  void Read(std::uint8_t* const* rows, std::int32_t count) override {
    std::unique_lock lock(owner_.mutex_);
    for (std::int32_t i = 0; i < count; ++i) {
      owner_.changed_.wait(
          lock, [&] { return !picture_.pieces.empty() || picture_.failure || !picture_.busy; });
      if (picture_.pieces.empty()) {
        if (picture_.failure) std::rethrow_exception(picture_.failure);
        // Not decoded ahead: read here, as it would have been.
        picture_.busy = true;
        lock.unlock();
        try {
          picture_.rows->Read(rows + i, 1);
        } catch (...) {
          lock.lock();
          picture_.busy = false;
          owner_.changed_.notify_all();
          throw;
        }
        lock.lock();
        picture_.busy = false;
        ++picture_.decoded;
        owner_.changed_.notify_all();
      } else {
        Piece& piece = picture_.pieces.front();
        std::memcpy(rows[i],
                    piece.bytes.data() + static_cast<std::size_t>(piece.taken) * picture_.rowBytes,
                    picture_.rowBytes);
        if (++piece.taken == piece.rows) {
          owner_.GiveBack(std::move(piece.bytes));
          picture_.pieces.pop_front();
        }
      }
      ++handed_;
    }
  }

 private:
  ReadAhead& owner_;
  const platform::PictureInfo info_;
  const int pixelBytes_;
  Picture picture_;
  std::int32_t handed_ = 0;
};

std::int32_t ReadAhead::CopyDecoded(platform::PictureRows& rows, std::uint8_t* const* out,
                                    std::int32_t count, const Share& share) {
  auto* ahead = dynamic_cast<Rows*>(&rows);
  return ahead != nullptr ? ahead->CopyDecoded(out, count, share) : 0;
}

ReadAhead::ReadAhead(int threads) : wanted_(threads) {}

ReadAhead::~ReadAhead() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  threads_.clear();
}

void ReadAhead::StartPart(std::int32_t row) {
  const std::lock_guard lock(mutex_);
  horizon_ = row;
}

void ReadAhead::SetHorizon(std::int32_t row) {
  {
    const std::lock_guard lock(mutex_);
    horizon_ = std::max(horizon_, row);
  }
  changed_.notify_all();
}

std::unique_ptr<platform::PictureRows> ReadAhead::Ahead(std::unique_ptr<platform::PictureRows> rows,
                                                        std::int32_t top, std::int32_t pieceRows) {
  // Started by the first picture: a run whose pictures all start at the top needs none.
  if (wanted_ > 0) {
    try {
      for (; wanted_ > 0; --wanted_) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      wanted_ = 0;  // fewer threads decode less ahead; the drawing reads what none decoded
    }
  }
  if (threads_.empty()) return rows;
  return std::make_unique<Rows>(*this, std::move(rows), top, pieceRows);
}

ReadAhead::Picture* ReadAhead::NextWork() {
  for (Picture* p : pictures_) {
    if (p->busy || p->failure || p->decoded >= p->height) continue;
    if (p->top + p->decoded < horizon_) return p;
  }
  return nullptr;
}

void ReadAhead::Decode(Picture& p, std::unique_lock<std::mutex>& lock) {
  p.busy = true;
  const std::int32_t count = std::min(p.pieceRows, p.height - p.decoded);
  Piece piece;
  std::exception_ptr failure;
  try {
    piece.bytes = TakeBuffer(p.rowBytes * static_cast<std::size_t>(count));
  } catch (...) {
    failure = std::current_exception();
  }
  lock.unlock();
  try {
    if (failure) std::rethrow_exception(failure);
    // One row at a time, so that the rows before damage are kept.
    for (; piece.rows < count; ++piece.rows) {
      std::uint8_t* row = piece.bytes.data() + static_cast<std::size_t>(piece.rows) * p.rowBytes;
      p.rows->Read(&row, 1);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  p.decoded += piece.rows;
  if (piece.rows > 0) p.pieces.push_back(std::move(piece));
  p.failure = failure;
  p.busy = false;
  changed_.notify_all();
}

platform::MappedBytes ReadAhead::TakeBuffer(std::size_t size) {
  for (auto it = spare_.begin(); it != spare_.end(); ++it) {
    if (it->size() >= size) {
      platform::MappedBytes found = std::move(*it);
      spare_.erase(it);
      return found;
    }
  }
  return platform::MappedBytes(size);
}

void ReadAhead::GiveBack(platform::MappedBytes bytes) {
  // Never more than the pieces in memory at once, which the horizon bounds. A push_back that
  // cannot grow the list lets the buffer go instead.
  try {
    spare_.push_back(std::move(bytes));
  } catch (const std::bad_alloc&) {
    return;
  }
  if (Trimming()) changed_.notify_one();
}

bool ReadAhead::Trimming() const {
  if (spare_.size() <= kKeptSpare) return false;
  return std::all_of(pictures_.begin(), pictures_.end(),
                     [](const Picture* p) { return p->failure || p->decoded >= p->height; });
}

void ReadAhead::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    Picture* p = nullptr;
    changed_.wait(lock, [&] { return stopping_ || (p = NextWork()) != nullptr || Trimming(); });
    if (stopping_) return;
    if (p != nullptr) {
      Decode(*p, lock);
      continue;
    }
    // Nothing left to decode: the buffers past a few go now, on this idle thread, rather than
    // on the drawing's as it finishes or when the run ends.
    platform::MappedBytes gone = std::move(spare_.back());
    spare_.pop_back();
    lock.unlock();
    gone = {};
    lock.lock();
  }
}

}  // namespace jx
