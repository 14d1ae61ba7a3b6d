# GTK 3 and WebKitGTK 4.1: the webview shell only.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT2GTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
list(APPEND TOVANEL_SHELL_LIBS PkgConfig::WEBKIT2GTK PkgConfig::GTK3 PkgConfig::GIO_UNIX)
