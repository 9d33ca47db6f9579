/*
 * Forwards header probes and row reading straight to the platform's picture services, keeping no
 * state between calls.
 */
#include "join/drawing/PictureSource.h"

namespace jx {

platform::PictureInfo FilePictureSource::Probe(const std::string& path) {
  return platform::ProbePicture(path);
}

std::unique_ptr<platform::PictureRows> FilePictureSource::Open(
    const std::string& path, const platform::PictureReading& reading) {
  return platform::Open(path, reading);
}

}  // namespace jx
