/*
 * Turns the sub-blocks of a GIF frame's LZW data into colour indices. NextByte strips the block
 * lengths, NextCode gathers bytes into codes, lowest bits first, and Read expands each code into
 * pending_, a stack emptied from its back. All state outlives a call, so a Read may stop in the
 * middle of a string and the next goes on from there.
 */
#include "platform/compress/GifLzw.h"

namespace jx::platform {

namespace {
constexpr int kMaxCodes = 4096;  // codes of at most 12 bits
}

GifLzw::GifLzw(ByteSource& source, int codeSize, std::uint64_t pixels)
    : source_(source), codeSize_(codeSize), clear_(1 << codeSize), left_(pixels) {
  pending_.reserve(kMaxCodes);
  Reset();
}

void GifLzw::Reset() {
  width_ = codeSize_ + 1;
  // clear_ + 1 is the end code, so with codeSize_ 9 the codes 512 and 513 are reserved and the
  // table starts at 514.
  next_ = clear_ + 2;
  previous_ = -1;
}

bool GifLzw::NextByte(std::uint8_t& byte) {
  while (blockAt_ == blockSize_) {
    // Once the empty block is met, nothing past it is read from the source.
    if (ended_) return false;
    std::uint8_t size = 0;
    if (source_.Read(&size, 1) != 1) return false;
    if (size == 0) {
      ended_ = true;
      return false;
    }
    if (source_.Read(block_.data(), size) != size) return false;
    blockSize_ = size;
    blockAt_ = 0;
  }
  byte = block_[static_cast<std::size_t>(blockAt_++)];
  return true;
}

int GifLzw::NextCode() {
  while (bitCount_ < width_) {
    std::uint8_t byte = 0;
    if (!NextByte(byte)) return -1;
    bits_ |= std::uint32_t{byte} << bitCount_;
    bitCount_ += 8;
  }
  const int code = static_cast<int>(bits_ & ((1u << width_) - 1));
  bits_ >>= width_;
  bitCount_ -= width_;
  return code;
}

bool GifLzw::Read(std::uint16_t* out, int count) {
  if (static_cast<std::uint64_t>(count) > left_) return false;
  for (int i = 0; i < count;) {
    if (!pending_.empty()) {
      out[i++] = pending_.back();
      pending_.pop_back();
      continue;
    }
    const int code = NextCode();
    if (code < 0 || code == clear_ + 1) return false;  // the data ends before the frame does
    if (code == clear_) {
      Reset();
      continue;
    }
    if (previous_ < 0) {
      if (code > clear_) return false;
      pending_.push_back(static_cast<std::uint16_t>(code));
      previous_ = code;
      continue;
    }
    // The string of `code` (or, for the code about to be made, the previous string and its
    // own first index), pushed last index first.
    int walk = code;
    // With previous_ 5 and code equal to next_, pending_ becomes 0, 5 and then 5, 5.
    if (code >= next_) {
      if (code != next_ || next_ >= kMaxCodes) return false;
      pending_.push_back(0);  // its first index, filled in below
      walk = previous_;
    }
    // This ends because an entry's prefix is a lower code than its own.
    while (walk >= clear_) {
      pending_.push_back(suffix_[static_cast<std::size_t>(walk)]);
      walk = prefix_[static_cast<std::size_t>(walk)];
    }
    pending_.push_back(static_cast<std::uint16_t>(walk));
    if (code >= next_) pending_.front() = static_cast<std::uint16_t>(walk);
    if (next_ < kMaxCodes) {
      prefix_[static_cast<std::size_t>(next_)] = static_cast<std::uint16_t>(previous_);
      suffix_[static_cast<std::size_t>(next_)] = static_cast<std::uint16_t>(walk);
      ++next_;
      // Storing entry 1023 makes next_ 1024, so the following code has 11 bits; at 12 bits the
      // width stays.
      if (next_ == 1 << width_ && width_ < 12) ++width_;
    }
    previous_ = code;
  }
  left_ -= static_cast<std::uint64_t>(count);
  if (left_ == 0) {
    std::uint8_t byte = 0;
    while (NextByte(byte)) {
    }
    if (!ended_) return false;
  }
  return true;
}

}  // namespace jx::platform
