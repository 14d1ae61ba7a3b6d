# WebKitGTK 4.1 on GTK 3: the webview shell only.
pkg_check_modules(WEBVIEW REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0 gio-unix-2.0 egl)
list(APPEND TOVANEL_SHELL_LIBS PkgConfig::WEBVIEW)
