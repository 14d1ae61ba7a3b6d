# The desktop's wallpaper on X: the root window and XRandR's monitors.
pkg_check_modules(DESKTOP_X11 REQUIRED IMPORTED_TARGET x11 xrandr)
list(APPEND TOVANEL_CORE_LIBS PkgConfig::DESKTOP_X11)
