# The screensaver's cover over each output on compositors with the layer-shell
# protocol (sway, labwc, river, Hyprland, KWin): an overlay surface per output.
pkg_check_modules(LAYER_SHELL REQUIRED IMPORTED_TARGET gtk-layer-shell-0)
list(APPEND TOVANEL_SHELL_LIBS PkgConfig::LAYER_SHELL)
