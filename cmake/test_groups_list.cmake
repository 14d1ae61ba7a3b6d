# Run by ctest when it starts (see test_groups.cmake): lists the cases of
# TOVANEL_GROUPS_BINARY and adds its CTest tests, one per folder of tests/ or one per
# case. The list is kept until the binary or these settings change.
set(binary "${TOVANEL_GROUPS_BINARY}")
set(target "${TOVANEL_GROUPS_TARGET}")
set(cache "${TOVANEL_GROUPS_CACHE}")

if(NOT EXISTS "${binary}")
  # As gtest_discover_tests does: a test that fails, so a missing binary is not a pass.
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
  # Under the binary's labels, so a run that leaves them out (the slow
  # desktops' binary is built only for them) leaves this out too.
  if(TOVANEL_GROUPS_LABELS)
    set_tests_properties(${target}_NOT_BUILT PROPERTIES LABELS "${TOVANEL_GROUPS_LABELS}")
  endif()
  return()
endif()

if(NOT EXISTS "${cache}" OR "${binary}" IS_NEWER_THAN "${cache}"
   OR "${TOVANEL_GROUPS_SELF}" IS_NEWER_THAN "${cache}")
  set(json_file "${cache}.json")
  file(REMOVE "${json_file}")
  execute_process(
    COMMAND "${binary}" --gtest_list_tests "--gtest_output=json:${json_file}"
    WORKING_DIRECTORY "${TOVANEL_GROUPS_COMPILE_DIR}"
    RESULT_VARIABLE listed OUTPUT_VARIABLE listing ERROR_VARIABLE listing
    TIMEOUT 120)
  if(NOT listed EQUAL 0 OR NOT EXISTS "${json_file}")
    message(FATAL_ERROR "Listing the cases of ${binary} failed (${listed}):\n${listing}")
  endif()
  file(READ "${json_file}" json)
  file(REAL_PATH "${TOVANEL_GROUPS_TESTS_DIR}" tests_dir)

  set(groups "")
  set(script "")
  string(JSON suite_count LENGTH "${json}" testsuites)
  math(EXPR last_suite "${suite_count} - 1")
  foreach(i RANGE ${last_suite})
    if(suite_count EQUAL 0)
      break()
    endif()
    string(JSON suite GET "${json}" testsuites ${i})
    string(JSON suite_name GET "${suite}" name)
    string(JSON case_count LENGTH "${suite}" testsuite)
    math(EXPR last_case "${case_count} - 1")
    if(TOVANEL_GROUPS_MODE STREQUAL "case")
      # A case of its own takes a desktop's or a display's start: these start
      # first, so the longest ones are not left to the end of a run.
      foreach(c RANGE ${last_case})
        string(JSON case_name GET "${suite}" testsuite ${c} name)
        set(name "${target}/${suite_name}.${case_name}")
        set(labels "${TOVANEL_GROUPS_LABELS}")
        set(timeout "${TOVANEL_GROUPS_TIMEOUT}")
        if(suite_name IN_LIST TOVANEL_GROUPS_SLOW_SUITES)
          set(labels slow_desktops)
          set(timeout 900)
        endif()
        string(APPEND script "add_test([==[${name}]==] [==[${binary}]==] "
                             "[==[--gtest_filter=${suite_name}.${case_name}]==])\n"
                             "set_tests_properties([==[${name}]==] PROPERTIES "
                             "LABELS [==[${labels}]==] COST 1000 "
                             "TIMEOUT ${timeout})\n")
      endforeach()
    else()
      # A suite belongs to the folder of its first case.
      string(JSON file GET "${suite}" testsuite 0 file)
      if(NOT IS_ABSOLUTE "${file}")
        set(file "${TOVANEL_GROUPS_COMPILE_DIR}/${file}")
      endif()
      if(EXISTS "${file}")
        file(REAL_PATH "${file}" file)
      endif()
      file(RELATIVE_PATH relative "${tests_dir}" "${file}")
      # The file's own folder: tests/storage/db apart from tests/storage, so a
      # large folder's subfolders run side by side.
      get_filename_component(folder "${relative}" DIRECTORY)
      if(folder STREQUAL "" OR folder MATCHES "^\\.\\.")
        set(folder "tests")
      endif()
      string(MAKE_C_IDENTIFIER "${folder}" key)
      if(NOT key IN_LIST groups)
        list(APPEND groups ${key})
        set(folder_of_${key} "${folder}")
        set(filter_of_${key} "")
        set(cases_of_${key} 0)
      endif()
      if(filter_of_${key} STREQUAL "")
        set(filter_of_${key} "${suite_name}.*")
      else()
        string(APPEND filter_of_${key} ":${suite_name}.*")
      endif()
      math(EXPR cases_of_${key} "${cases_of_${key}} + ${case_count}")
    endif()
  endforeach()

  foreach(key IN LISTS groups)
    set(name "${target}/${folder_of_${key}}")
    # COST: ctest starts the folders with the most cases first, until it has
    # timings of its own.
    string(APPEND script "add_test([==[${name}]==] [==[${binary}]==] "
                         "[==[--gtest_filter=${filter_of_${key}}]==])\n"
                         "set_tests_properties([==[${name}]==] PROPERTIES "
                         "LABELS [==[${TOVANEL_GROUPS_LABELS}]==] COST ${cases_of_${key}} "
                         "TIMEOUT ${TOVANEL_GROUPS_TIMEOUT})\n")
  endforeach()
  file(WRITE "${cache}" "${script}")
endif()

include("${cache}")
