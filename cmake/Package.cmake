# The Debian package (./setup.sh package, or cpack in the build folder): both programs, the
# files beside the program, the menu entry, icons, metainfo, manual pages and the manual. The
# programs find share/juxtaplex from their own location, so the tree works wherever it lands.
# The package's copyright file, in Debian's machine-readable form, where Debian keeps it.
install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/juxtaplex)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME juxtaplex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Team Tarnwell")
set(CPACK_PACKAGE_CONTACT "Team Tarnwell <${JUXTAPLEX_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "join pictures edge to edge into one picture")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Juxtaplex joins image files (BMP, JPEG, GIF, PNG, WebP, HEIF/HEIC, AVIF, TIFF, JPEG
XL) edge to edge into one picture: left to right with their tops aligned, or top to bottom with their
left edges aligned, at full size or each reduced by a percentage, with gaps, margins, grids
and a background of choice. The result is a JPEG, PNG, WebP, TIFF, GIF, BMP, JPEG XL, AVIF or HEIC file, named
and replaced (or numbered) as chosen in the Output dialog; a preview shows it first. The
package holds the window, juxtaplex, and the command-line tool juxtaplex-join.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(NOT JUXTAPLEX_HOME_PAGE STREQUAL JUXTAPLEX_PLACEHOLDER_HOME_PAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${JUXTAPLEX_HOME_PAGE})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# "Help" and "Open Folder"/"Open Picture" hand their files to the desktop through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
