#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/picture/ByteSource.h"

namespace jx::platform {

// The LZW data of a GIF frame whose minimum code size giflib refuses: 9 to 11 bits, whose
// codes still fit the format's 12 bits. Reads the data sub-blocks from the source's position
// on (just past the code size) and hands out the colour indices in order, up to 2047.
class GifLzw {
 public:
  // `pixels`: the frame's width times height.
  GifLzw(ByteSource& source, int codeSize, std::uint64_t pixels);
  static bool Takes(int codeSize) { return codeSize >= 9 && codeSize <= 11; }

  // The next `count` indices; false when the data ends before them or is damaged. After the
  // frame's last pixel the rest of its data is passed over, as giflib does.
  bool Read(std::uint16_t* out, int count);

 private:
  bool NextByte(std::uint8_t& byte);
  // The next code, or -1 when the data ends.
  int NextCode();
  void Reset();

  ByteSource& source_;
  int codeSize_;
  int clear_;
  std::uint64_t left_;  // pixels still to come
  int width_ = 0;       // bits of the next code
  int next_ = 0;        // the next code the table gives
  int previous_ = -1;   // the code before, -1 after a clear
  std::uint32_t bits_ = 0;
  int bitCount_ = 0;
  std::array<std::uint8_t, 255> block_{};
  int blockSize_ = 0, blockAt_ = 0;
  bool ended_ = false;  // the terminating empty block was read
  std::array<std::uint16_t, 4096> prefix_{};
  std::array<std::uint16_t, 4096> suffix_{};
  std::vector<std::uint16_t> pending_;  // indices of the current code still to hand out, last first
};

}  // namespace jx::platform
