#pragma once
// How writing fails, and the writers of whole pictures (each declared in its format's folder).
#include "platform/formats/jpeg/JpegWriter.h"
#include "platform/formats/png/PngWriter.h"
#include "platform/formats/webp/WebpWriter.h"

namespace jx::platform {

// The status that follows "Cannot save the image. GDI+ Error:" when writing fails, numbered as
// the platform's image encoder numbers its failures.
namespace encoder_status {
inline constexpr int kGenericError = 1;      // the codec refused the data
inline constexpr int kInvalidParameter = 2;  // bitmap depth, quality or size the format cannot take
inline constexpr int kOutOfMemory = 3;
inline constexpr int kWin32Error = 7;  // the file could not be created or written
}  // namespace encoder_status

// Raises the writing failure with `status`.
[[noreturn]] void RaiseEncoderFailure(int status);

}  // namespace jx::platform
