# tovanel_add_test_groups(TARGET [ONE_CASE_EACH] [LABELS label...] [TIMEOUT seconds]
#                         [SLOW_SUITES suite...])
#
# Registers the GoogleTest cases of TARGET with CTest, grouped so that cases share
# one start of the program: a sanitizer test binary takes a second or more to start,
# which one process per case paid hundreds of times over. Each folder of tests/
# becomes one CTest test named TARGET/<folder> (tovanel_tests/sync,
# tovanel_tests/storage/db, ...), running the suites whose cases live in that
# folder in one process. GoogleTest's output
# still names every case that fails.
#
# ONE_CASE_EACH keeps a process per case, for cases that cannot share one (GTK binds
# to the first display it opens, and each GUI case starts a display of its own).
# TIMEOUT (1500 s unless given) ends a test that hangs, so a run always finishes.
# SLOW_SUITES, with ONE_CASE_EACH: the cases of these suites need the slow
# desktops' programs, so they are labelled "slow_desktops" instead and run
# with `make test-desktops` alone.
#
# The cases are listed when ctest starts, from the built binary (as
# gtest_discover_tests does), so a new test file needs no step of its own. To run one
# case, or a few, start the binary itself:
#   build/asan/tests/tovanel_tests --gtest_filter='SyncRun.*'
# and one folder through CTest: ctest --test-dir build/asan -R '^tovanel_tests/sync$'
function(tovanel_add_test_groups target)
  cmake_parse_arguments(arg "ONE_CASE_EACH" "TIMEOUT" "LABELS;SLOW_SUITES" ${ARGN})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 1500)
  endif()
  set(mode folder)
  if(arg_ONE_CASE_EACH)
    set(mode case)
  endif()
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake")
  # ctest reads its files with the oldest policies; the list needs if(IN_LIST).
  file(GENERATE OUTPUT "${list_file}" CONTENT
"cmake_policy(PUSH)
cmake_policy(SET CMP0057 NEW)
set(TOVANEL_GROUPS_BINARY [==[$<TARGET_FILE:${target}>]==])
set(TOVANEL_GROUPS_TARGET [==[${target}]==])
set(TOVANEL_GROUPS_MODE [==[${mode}]==])
set(TOVANEL_GROUPS_LABELS [==[${arg_LABELS}]==])
set(TOVANEL_GROUPS_TIMEOUT [==[${arg_TIMEOUT}]==])
set(TOVANEL_GROUPS_SLOW_SUITES [==[${arg_SLOW_SUITES}]==])
set(TOVANEL_GROUPS_SELF [==[${list_file}]==])
set(TOVANEL_GROUPS_TESTS_DIR [==[${CMAKE_SOURCE_DIR}/tests]==])
set(TOVANEL_GROUPS_COMPILE_DIR [==[${CMAKE_BINARY_DIR}]==])
set(TOVANEL_GROUPS_CACHE [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_list.cmake]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/test_groups_list.cmake]==])
cmake_policy(POP)
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${list_file}")
endfunction()
