# Brotli: the embedded interface files are decoded when a page asks for them.
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
list(APPEND TOVANEL_CORE_LIBS PkgConfig::BROTLIDEC)
