# Self-update: libsodium checks the package signatures, libarchive unpacks them.
pkg_check_modules(LIBSODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
list(APPEND TOVANEL_CORE_LIBS PkgConfig::LIBSODIUM PkgConfig::LIBARCHIVE)
