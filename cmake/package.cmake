# The Debian package (`make package`, CPack's DEB generator): the program in
# /usr/bin, its resource files in /usr/share/tovanel-desktop (where
# platform/resources finds them beside ../share of the executable), the desktop
# entry, the icons in the hicolor theme and the AppStream metadata.
set(TOVANEL_PACKAGE_NAME tovanel-desktop)
set(TOVANEL_APP_ID com.tovanel.desktop)
# The date of the release named by the project's version, for the AppStream metadata.
set(TOVANEL_RELEASE_DATE 2026-12-15)

install(TARGETS tovanel-desktop RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets DESTINATION share/${TOVANEL_PACKAGE_NAME})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${TOVANEL_APP_ID}.desktop DESTINATION share/applications)
# One picture for each size of the program's icon (icons/myrtel.ico).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/packaging/icons/hicolor DESTINATION share/icons)
configure_file(${CMAKE_SOURCE_DIR}/packaging/${TOVANEL_APP_ID}.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/packaging/${TOVANEL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${TOVANEL_APP_ID}.metainfo.xml DESTINATION share/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TOVANEL_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Myrtel photos as wallpapers, lock screen and screensaver")
set(CPACK_PACKAGE_DESCRIPTION
  "The desktop companion of Myrtel, a photo-sharing service: it keeps your groups
and photos in an encrypted local database and turns the photos you choose into
wallpapers, one per monitor, with a viewer, printing, export and local folders.")
set(CPACK_PACKAGE_CONTACT "Myrtel <support@myrtel.app>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://myrtel.app/")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_FILE_NAME ${TOVANEL_PACKAGE_NAME}_${PROJECT_VERSION}_amd64.deb)
# The libraries the executable links to, as dpkg-shlibdeps names their packages;
# xdg-open opens folders and pages, and the GNOME background schema is read where
# it is installed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gsettings-desktop-schemas, gnome-keyring")
set(CPACK_STRIP_FILES ON)
# The test tree's package (a sanitizer build, checked and thrown away) is only
# gzipped: xz would take minutes over its larger executable.
if(TOVANEL_SANITIZE)
  set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
else()
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
endif()
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
