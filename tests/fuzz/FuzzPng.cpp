/*
 * Runs the PNG reader's probe and decodes on libFuzzer's bytes.
 */
#include "FuzzReader.h"
#include "platform/formats/png/PngReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return jx::fuzz::FuzzOneInput<jx::platform::PngReader>(data, size);
}
