/*
 * Feeds libFuzzer's arbitrary bytes through the BMP reader's probe and decodes.
 */
#include "FuzzReader.h"
#include "platform/formats/bmp/BmpReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return jx::fuzz::FuzzOneInput<jx::platform::BmpReader>(data, size);
}
