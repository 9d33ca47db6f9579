#pragma once
#include <tiffio.h>

#include <cstdarg>
#include <memory>

namespace jx::platform {

// libtiff's messages are dropped: a failure shows as a failed call, and damaged data is
// reported as such.
inline int QuietTiffHandler(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct TiffOptionsDeleter {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// Options for opening a file whose errors and warnings go nowhere.
inline std::unique_ptr<TIFFOpenOptions, TiffOptionsDeleter> QuietTiffOptions() {
  std::unique_ptr<TIFFOpenOptions, TiffOptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (options) {
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), QuietTiffHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), QuietTiffHandler, nullptr);
  }
  return options;
}

}  // namespace jx::platform
