# The backend client: libcurl for HTTP and TLS, ICU for Unicode case mapping.
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl>=7.85)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
list(APPEND TOVANEL_CORE_LIBS PkgConfig::LIBCURL PkgConfig::ICU)
