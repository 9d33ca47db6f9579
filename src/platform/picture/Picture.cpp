/*
 * Probes or decodes a picture from a path or from memory. The entry points make a byte source, and
 * WithReader picks a reader by the first bytes and runs one action on it: ReadInfo for a probe,
 * ReadPicture for a load. Errors in opening a file are raised before that, under the same display
 * name.
 */
#include "platform/picture/Picture.h"

#include "platform/picture/PictureFile.h"
#include "platform/picture/PictureReader.h"

namespace jx::platform {

namespace {

template <typename Result, typename Action>
Result WithReader(ByteSource& source, const std::string& name, Action action,
                  RgbQuad background = kBackgroundColour) {
  // Making the reader and running it both happen inside the wrapper, so picture errors thrown by
  // either come out numbered.
  return WithPictureErrors(name, [&]() -> Result {
    PictureReading limits;
    limits.background = background;
    auto reader = MakePictureReader(source, limits);
    // An unknown format or a failed seek back gives null, which is reported as an invalid picture,
    // just like damaged data.
    if (!reader) FailInvalidPicture();
    return action(*reader);
  });
}

PictureInfo Probe(ByteSource& source, const std::string& name) {
  return WithReader<PictureInfo>(source, name, [](PictureReader& r) { return r.ReadInfo(); });
}

std::unique_ptr<Bitmap> Load(ByteSource& source, const std::string& name,
                             RgbQuad background = kBackgroundColour) {
  return WithReader<std::unique_ptr<Bitmap>>(
      source, name, [](PictureReader& r) { return r.ReadPicture(); }, background);
}

}  // namespace

PictureInfo ProbePicture(const std::string& path) {
  const std::string name = PictureDisplayName(path);
  auto file = OpenPictureFile(path, name);
  return Probe(*file, name);
}

std::unique_ptr<Bitmap> LoadPicture(const std::string& path) {
  return LoadPicture(path, kBackgroundColour);
}

std::unique_ptr<Bitmap> LoadPicture(const std::string& path, RgbQuad background) {
  const std::string name = PictureDisplayName(path);
  auto file = OpenPictureFile(path, name);
  return Load(*file, name, background);
}

PictureInfo ProbePictureData(const std::uint8_t* data, std::size_t size, const std::string& name) {
  MemorySource source(data, size);
  return Probe(source, name);
}

std::unique_ptr<Bitmap> LoadPictureData(const std::uint8_t* data, std::size_t size,
                                        const std::string& name) {
  MemorySource source(data, size);
  return Load(source, name);
}

}  // namespace jx::platform
