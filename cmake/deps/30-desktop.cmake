# The desktop on X: the root window and XRandR's monitors for wallpapers, the
# screen saver extension for the idle time.
pkg_check_modules(DESKTOP_X11 REQUIRED IMPORTED_TARGET x11 xrandr xscrnsaver)
list(APPEND TOVANEL_CORE_LIBS PkgConfig::DESKTOP_X11)
