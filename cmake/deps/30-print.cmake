# librsvg on cairo: the season stickers of printed pages.
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0 cairo)
list(APPEND TOVANEL_CORE_LIBS PkgConfig::RSVG)
# libcups: the default printer and its jobs.
find_package(Cups REQUIRED)
list(APPEND TOVANEL_CORE_LIBS Cups::Cups)
