# The tray: GTK's status icon on XEmbed trays, Ayatana app indicators elsewhere.
pkg_check_modules(TRAY REQUIRED IMPORTED_TARGET gtk+-3.0 x11 ayatana-appindicator3-0.1)
list(APPEND TOVANEL_SHELL_LIBS PkgConfig::TRAY)
