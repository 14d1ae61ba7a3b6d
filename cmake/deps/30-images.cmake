# Image decoding: libvips for the common formats, libheif for HEIC and HEIF,
# libexif for the EXIF block of the photos.
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips>=8.14)
pkg_check_modules(LIBHEIF REQUIRED IMPORTED_TARGET libheif>=1.15)
pkg_check_modules(LIBEXIF REQUIRED IMPORTED_TARGET libexif)
list(APPEND TOVANEL_CORE_LIBS PkgConfig::VIPS PkgConfig::LIBHEIF PkgConfig::LIBEXIF)
# JPEG, the usual camera format, is decoded by libjpeg-turbo directly.
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
list(APPEND TOVANEL_CORE_LIBS PkgConfig::LIBJPEG)
# zlib's checksums for the PNGs stored without compression.
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
list(APPEND TOVANEL_CORE_LIBS PkgConfig::ZLIB)
