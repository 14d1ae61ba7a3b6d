# GLib and GIO: key files, settings and the D-Bus services the platform layer uses.
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0)
list(APPEND TOVANEL_CORE_LIBS PkgConfig::GLIB)
