# The desktop on Wayland: the compositor's outputs by name (xdg-output) and
# its idle notifications (ext-idle-notify, and the older KDE idle protocol of
# sway 1.7 and KWin), through wayland-client and the protocol code
# wayland-scanner writes from the protocols' descriptions.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
find_file(KDE_IDLE_PROTOCOL idle.xml PATHS /usr/share/plasma-wayland-protocols NO_DEFAULT_PATH
  REQUIRED)

set(TOVANEL_WAYLAND_PROTOCOLS
  "xdg-output-unstable-v1=${WAYLAND_PROTOCOLS_DIR}/unstable/xdg-output/xdg-output-unstable-v1.xml"
  "ext-idle-notify-v1=${WAYLAND_PROTOCOLS_DIR}/staging/ext-idle-notify/ext-idle-notify-v1.xml"
  "kde-idle=${KDE_IDLE_PROTOCOL}")
set(WAYLAND_GENERATED_DIR ${CMAKE_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${WAYLAND_GENERATED_DIR})
set(WAYLAND_PROTOCOL_SOURCES)
foreach(protocol IN LISTS TOVANEL_WAYLAND_PROTOCOLS)
  string(REPLACE "=" ";" parts ${protocol})
  list(GET parts 0 name)
  list(GET parts 1 xml)
  add_custom_command(
    OUTPUT ${WAYLAND_GENERATED_DIR}/${name}-client.h ${WAYLAND_GENERATED_DIR}/${name}.c
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${WAYLAND_GENERATED_DIR}/${name}-client.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${WAYLAND_GENERATED_DIR}/${name}.c
    DEPENDS ${xml} VERBATIM)
  list(APPEND WAYLAND_PROTOCOL_SOURCES
    ${WAYLAND_GENERATED_DIR}/${name}.c ${WAYLAND_GENERATED_DIR}/${name}-client.h)
endforeach()
add_library(tovanel_wayland_protocols STATIC ${WAYLAND_PROTOCOL_SOURCES})
target_include_directories(tovanel_wayland_protocols PUBLIC ${WAYLAND_GENERATED_DIR})
target_link_libraries(tovanel_wayland_protocols PUBLIC PkgConfig::WAYLAND_CLIENT)
set_target_properties(tovanel_wayland_protocols PROPERTIES POSITION_INDEPENDENT_CODE ON)
list(APPEND TOVANEL_CORE_LIBS tovanel_wayland_protocols)
