# tovanel_print_catalog_tables(TARGET TOP): TARGET compiles the C++ tables that
# cmake/print_catalog.cmake makes from TOP/ui/src/print/printCatalog.json, the
# file Print Studio reads too.
function(tovanel_print_catalog_tables target top)
  set(output ${CMAKE_BINARY_DIR}/generated/print_catalog_tables.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${top}/ui/src/print/printCatalog.json
            -DOUTPUT=${output} -P ${top}/cmake/print_catalog.cmake
    DEPENDS ${top}/ui/src/print/printCatalog.json ${top}/cmake/print_catalog.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
