#include "platform/picture/Picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/core/RuntimeError.h"
#include "platform/picture/PictureReader.h"

namespace jx::platform {

namespace {

// The name an error shows: the last component of the path, without folders.
std::string DisplayName(const std::string& path) {
  std::filesystem::path p(path);
  if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();
  return p.filename().string();
}

// Opens a regular file for reading. O_NONBLOCK keeps a FIFO from blocking the open; anything
// but a regular file is refused before a byte is read.
std::unique_ptr<FileSource> OpenPictureFile(const std::string& path, const std::string& name) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR || e == ENAMETOOLONG || e == ELOOP) {
      RaiseForFile(err::kFileNotFound, name);
    }
    if (e == EACCES || e == EPERM) RaiseForFile(err::kPermissionDenied, name);
    RaiseForFile(err::kInvalidPicture, name);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    RaiseForFile(err::kInvalidPicture, name);
  }
  return std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(st.st_size));
}

template <typename Result, typename Action>
Result WithReader(ByteSource& source, const std::string& name, Action action) {
  try {
    auto reader = MakePictureReader(source, ReadLimits{});
    if (!reader) FailInvalidPicture();
    return action(*reader);
  } catch (const InvalidPictureData&) {
    RaiseForFile(err::kInvalidPicture, name);
  } catch (const std::bad_alloc&) {
    Raise(err::kOutOfMemory);
  }
}

PictureInfo Probe(ByteSource& source, const std::string& name) {
  return WithReader<PictureInfo>(source, name, [](PictureReader& r) { return r.ReadInfo(); });
}

std::unique_ptr<Bitmap> Load(ByteSource& source, const std::string& name) {
  return WithReader<std::unique_ptr<Bitmap>>(source, name,
                                             [](PictureReader& r) { return r.ReadPicture(); });
}

}  // namespace

PictureInfo ProbePicture(const std::string& path) {
  const std::string name = DisplayName(path);
  auto file = OpenPictureFile(path, name);
  return Probe(*file, name);
}

std::unique_ptr<Bitmap> LoadPicture(const std::string& path) {
  const std::string name = DisplayName(path);
  auto file = OpenPictureFile(path, name);
  return Load(*file, name);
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
