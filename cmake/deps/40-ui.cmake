# The web interface: ui/ is built with Vite into the build folder, and the
# packer compiles the result, Brotli-compressed, into a table linked into the
# core (embedded_ui_files()).
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
add_executable(asset_packer ${CMAKE_SOURCE_DIR}/tools/asset-packer/asset_packer.cpp)
target_compile_options(asset_packer PRIVATE -Wall -Wextra)
target_link_libraries(asset_packer PRIVATE PkgConfig::BROTLIENC)

set(TOVANEL_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
set(TOVANEL_UI_DIST ${CMAKE_BINARY_DIR}/ui-dist)
file(GLOB_RECURSE TOVANEL_UI_SOURCES CONFIGURE_DEPENDS
  ${TOVANEL_UI_DIR}/src/* ${TOVANEL_UI_DIR}/public/*)
list(FILTER TOVANEL_UI_SOURCES EXCLUDE REGEX "\\.test\\.jsx?$")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/ui-dist.stamp
  COMMAND ${TOVANEL_UI_DIR}/node_modules/.bin/vite build --logLevel warn
          --outDir ${TOVANEL_UI_DIST} --emptyOutDir
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/ui-dist.stamp
  WORKING_DIRECTORY ${TOVANEL_UI_DIR}
  DEPENDS ${TOVANEL_UI_SOURCES} ${TOVANEL_UI_DIR}/index.html ${TOVANEL_UI_DIR}/vite.config.js
          ${TOVANEL_UI_DIR}/package-lock.json
  COMMENT "Building the web interface"
  VERBATIM)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/embedded_ui_files.cpp
  COMMAND asset_packer ${TOVANEL_UI_DIST} ${CMAKE_BINARY_DIR}/embedded_ui_files.cpp
  DEPENDS asset_packer ${CMAKE_BINARY_DIR}/ui-dist.stamp
  COMMENT "Embedding the web interface"
  VERBATIM)
add_library(tovanel_ui_files STATIC ${CMAKE_BINARY_DIR}/embedded_ui_files.cpp)
target_include_directories(tovanel_ui_files PRIVATE ${CMAKE_SOURCE_DIR}/src)
list(APPEND TOVANEL_CORE_LIBS tovanel_ui_files)
