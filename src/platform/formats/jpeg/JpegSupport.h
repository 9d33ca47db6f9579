#pragma once
// libjpeg reports fatal errors through a callback that must not return. Ours jumps back to a
// setjmp made in a small C-style function (see JpegReader.cpp and JpegWriter.cpp) in whose
// frame no C++ object with a destructor lives, so nothing is skipped by the jump.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace jx::platform {

struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  bool failOnCorruptData;  // reader: warnings about corrupt or missing data end decoding
};

// Sets up `manager` for `common`: errors jump, messages are never printed.
void InstallJpegErrorManager(jpeg_common_struct* common, JpegErrorManager* manager,
                             bool failOnCorruptData);

}  // namespace jx::platform
