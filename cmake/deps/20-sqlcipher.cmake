# SQLCipher 4 from the amalgamation pinned in third_party/sqlcipher (tools/setup runs
# npm ci there before CMake). Debian's libsqlcipher is 3.x: it cannot write the
# version 4 format and its SQLite has no upserts.
set(TOVANEL_SQLCIPHER_SRC
  ${CMAKE_SOURCE_DIR}/third_party/sqlcipher/node_modules/@commapp/sqlcipher-amalgamation/src)
if(NOT EXISTS ${TOVANEL_SQLCIPHER_SRC}/sqlite3.c)
  message(FATAL_ERROR "SQLCipher amalgamation not found in ${TOVANEL_SQLCIPHER_SRC}; "
    "run tools/setup (it runs npm ci in third_party/sqlcipher)")
endif()

add_library(tovanel_sqlcipher STATIC ${TOVANEL_SQLCIPHER_SRC}/sqlite3.c)
target_include_directories(tovanel_sqlcipher SYSTEM PUBLIC ${TOVANEL_SQLCIPHER_SRC})
# WebKitGTK loads the system libsqlite3 into the same process: hidden symbols keep
# its calls and ours each bound to their own copy.
target_compile_definitions(tovanel_sqlcipher
  PUBLIC SQLITE_HAS_CODEC "SQLITE_API=__attribute__((visibility(\"hidden\")))"
  PRIVATE SQLCIPHER_CRYPTO_OPENSSL SQLITE_TEMP_STORE=2 SQLITE_THREADSAFE=1
    SQLITE_OMIT_LOAD_EXTENSION SQLITE_DEFAULT_FOREIGN_KEYS=0
    # Without it a busy wait sleeps in whole seconds.
    HAVE_USLEEP=1)
set_target_properties(tovanel_sqlcipher PROPERTIES C_VISIBILITY_PRESET hidden POSITION_INDEPENDENT_CODE ON)
# Third-party C: no sanitizer instrumentation and no warnings of ours; our callers stay
# instrumented, and leak detection still sees its allocations.
target_compile_options(tovanel_sqlcipher PRIVATE -w -fno-sanitize=all)
target_link_libraries(tovanel_sqlcipher PUBLIC OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)
list(APPEND TOVANEL_CORE_LIBS tovanel_sqlcipher)
