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

// True when the first bytes of a regular file announce a picture format that can be read
// (StartsLikePicture); false for one that does not open. Reads those few bytes alone.
bool FileStartsLikePicture(const std::string& path);

}  // namespace jx::platform
