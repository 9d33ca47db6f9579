#pragma once
#include <memory>
#include <string>

#include "platform/picture/ByteSource.h"

namespace jx::platform {

// The name an error shows for a picture file: the last component of the path, without folders.
std::string PictureDisplayName(const std::string& path);

// Opens a picture file for reading: one descriptor, held by the source. Raises 53 for a missing
// file, 70 when it may not be read, 481 naming it for anything but a regular file.
std::unique_ptr<FileSource> OpenPictureFile(const std::string& path, const std::string& name);

}  // namespace jx::platform
