# Precompiled headers: the standard library, JSON and fmt headers most files include,
# parsed once per target instead of once per file. Only headers from outside this
# tree, so that the header files and the compile lines are the same in any checkout.
set(TOVANEL_PCH_HEADERS
  <algorithm> <array> <chrono> <cstdint> <cstring> <expected> <filesystem> <functional>
  <map> <memory> <mutex> <optional> <set> <span> <string> <string_view> <system_error>
  <thread> <utility> <vector>
  <fmt/format.h> <nlohmann/json.hpp>)
# The test programs add GoogleTest.
set(TOVANEL_TEST_PCH_HEADERS ${TOVANEL_PCH_HEADERS} <gtest/gtest.h>)

option(TOVANEL_PCH "Precompile the common headers" ON)

# tovanel_precompile_headers(TARGET [TESTS]): gives TARGET its own precompiled header.
function(tovanel_precompile_headers target)
  if(NOT TOVANEL_PCH)
    return()
  endif()
  if(ARGN STREQUAL "TESTS")
    target_precompile_headers(${target} PRIVATE ${TOVANEL_TEST_PCH_HEADERS})
  else()
    target_precompile_headers(${target} PRIVATE ${TOVANEL_PCH_HEADERS})
  endif()
endfunction()
