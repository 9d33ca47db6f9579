/*
 * Passes probing, decoding and stretching straight to the platform's picture functions and keeps
 * no state between calls; results and exceptions reach the caller unchanged, and
 * PictureFeed::Decode copes with a null bitmap as well as a raised error.
 */
#include "join/PictureSource.h"

#include "platform/picture/Resample.h"

namespace jx {

platform::PictureInfo FilePictureSource::Probe(const std::string& path) {
  return platform::ProbePicture(path);
}

std::unique_ptr<platform::Bitmap> FilePictureSource::Load(const std::string& path) {
  return platform::LoadPicture(path);
}

std::unique_ptr<platform::Bitmap> FilePictureSource::Resample(const platform::Bitmap& picture,
                                                              std::int32_t width,
                                                              std::int32_t height) {
  return platform::ResamplePicture(picture, width, height);
}

}  // namespace jx
