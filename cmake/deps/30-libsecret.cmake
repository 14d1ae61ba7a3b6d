# The desktop keyring (Secret Service) for the credential store.
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
list(APPEND TOVANEL_CORE_LIBS PkgConfig::LIBSECRET)
