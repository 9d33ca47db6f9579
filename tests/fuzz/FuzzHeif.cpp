#include "FuzzReader.h"
#include "platform/formats/heif/HeifReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return jx::fuzz::FuzzOneInput<jx::platform::HeifReader>(data, size);
}

// libheif 1.15 drops a small block of its AV1 decoder's input when the decoder refuses it; not a
// fault of ours, and not one the fuzzer should stop at.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdav1d.so\n";
}
