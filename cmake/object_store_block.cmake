# The object-store configuration text is a build input: -DTOVANEL_OBJECT_STORE_CONFIG=<file>.
# Its bytes become an include file that src/storage/object_store scrambles while compiling;
# without a file the block is empty and the program has no object store.
set(TOVANEL_OBJECT_STORE_CONFIG "" CACHE FILEPATH "Object-store configuration text compiled in")
set(object_store_block_dir ${CMAKE_BINARY_DIR}/generated/object_store)
set(object_store_block ${object_store_block_dir}/object_store_block.inc)
set(object_store_bytes "")
if(TOVANEL_OBJECT_STORE_CONFIG)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TOVANEL_OBJECT_STORE_CONFIG})
  file(READ ${TOVANEL_OBJECT_STORE_CONFIG} object_store_hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," object_store_bytes "${object_store_hex}")
endif()
file(CONFIGURE OUTPUT ${object_store_block} CONTENT "${object_store_bytes}\n")
target_include_directories(tovanel_core PRIVATE ${object_store_block_dir})
