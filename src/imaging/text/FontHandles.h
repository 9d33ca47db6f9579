/*
 * Binds each C handle to a unique_ptr whose deleter type names the library's own release function,
 * so a handle cannot be paired with the wrong one at run time.
 */
#pragma once
// Owning wrappers for the handles of the text libraries, so that every path frees them.
#include <memory>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

namespace jx::text {

template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* handle) const {
    if (handle) Free(handle);
  }
};

// FreeType's release functions return an error code, but Freer takes a function returning void,
// hence these two wrappers. Releasing the library also destroys its faces, so FtFace handles must
// go before their FtLibrary.
inline void FreeFtLibrary(FT_LibraryRec_* library) {
  FT_Done_FreeType(library);
}
inline void FreeFtFace(FT_FaceRec_* face) {
  FT_Done_Face(face);
}

using FtLibrary = std::unique_ptr<FT_LibraryRec_, Freer<FT_LibraryRec_, FreeFtLibrary>>;
using FtFace = std::unique_ptr<FT_FaceRec_, Freer<FT_FaceRec_, FreeFtFace>>;
using HbBlob = std::unique_ptr<hb_blob_t, Freer<hb_blob_t, hb_blob_destroy>>;
using HbFace = std::unique_ptr<hb_face_t, Freer<hb_face_t, hb_face_destroy>>;
using HbFont = std::unique_ptr<hb_font_t, Freer<hb_font_t, hb_font_destroy>>;
using HbBuffer = std::unique_ptr<hb_buffer_t, Freer<hb_buffer_t, hb_buffer_destroy>>;
using FcPatternHandle = std::unique_ptr<FcPattern, Freer<FcPattern, FcPatternDestroy>>;
using FcFontSetHandle = std::unique_ptr<FcFontSet, Freer<FcFontSet, FcFontSetDestroy>>;
using FcConfigHandle = std::unique_ptr<FcConfig, Freer<FcConfig, FcConfigDestroy>>;

}  // namespace jx::text
