# Read by CTest before it runs: one test per suite of a test program, from the program's own list of
# its cases. A suite runs in one process, with its cases one after another, as the test framework
# runs them anyway; a process per case cost a start of the sanitizer runtime (a third of a second)
# for each of them.
#   pelmor_add_suite_tests(<program> <cache file> <timeout>)

function(pelmor_add_suite_tests program cache timeout)
  if(NOT EXISTS "${program}")
    # A test that fails, named for the program, so that a program not built is not a silent pass.
    get_filename_component(name "${program}" NAME)
    add_test("${name}_not_built" "${program}")
    return()
  endif()
  if(NOT EXISTS "${cache}" OR "${program}" IS_NEWER_THAN "${cache}")
    execute_process(COMMAND "${program}" --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE listed
                    ERROR_VARIABLE listing_error TIMEOUT 60)
    if(NOT listed EQUAL 0)
      message(FATAL_ERROR "${program} could not list its tests (${listed}):\n${listing}${listing_error}")
    endif()
    file(WRITE "${cache}" "${listing}")
  endif()
  file(STRINGS "${cache}" lines)
  foreach(line IN LISTS lines)
    # A suite's line ends in '.', possibly followed by "  # TypeParam = ..."; its cases are indented.
    if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      add_test("${suite}" "${program}" "--gtest_filter=${suite}.*")
      set_tests_properties("${suite}" PROPERTIES TIMEOUT "${timeout}" ENVIRONMENT "GIT_CONFIG_NOSYSTEM=1")
    endif()
  endforeach()
endfunction()
