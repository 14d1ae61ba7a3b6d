# libharu: the PDF writer of exported and printed pictures. Debian's package
# ships no pkg-config file.
find_path(HPDF_INCLUDE_DIR hpdf.h REQUIRED)
find_library(HPDF_LIBRARY hpdf REQUIRED)
add_library(tovanel_hpdf INTERFACE)
target_include_directories(tovanel_hpdf SYSTEM INTERFACE ${HPDF_INCLUDE_DIR})
target_link_libraries(tovanel_hpdf INTERFACE ${HPDF_LIBRARY})
list(APPEND TOVANEL_CORE_LIBS tovanel_hpdf)
