# Precompiled headers: the standard library, the JSON library and the test framework take most of
# the parsing time of nearly every unit (a command test reads about 120,000 lines, 110,000 of them
# from these), so each is parsed once per build tree instead of once per unit.
#
# One header is built for the sources and one for the tests, and every target reuses one of them.
# GCC uses a header only where the unit's macros agree with those it was built with, and says so
# (-Winvalid-pch, an error under PELMOR_WERROR), so the two are built with the least set of macros
# every user has: no library's definitions, the test framework's own for the tests' one, and
# -pthread everywhere (it defines _REENTRANT, which the standard library looks at).
#
# Only outside headers belong here: a header of ours would rebuild every unit whenever it changed.
# A unit still includes what it uses; `-DPELMOR_PCH=OFF` builds without, to check that it does.

include("${CMAKE_CURRENT_LIST_DIR}/compiled_targets.cmake")

option(PELMOR_PCH "Precompile the standard library, JSON and test framework headers" ON)

if(PELMOR_PCH)
  add_compile_options(-pthread)
  # The ccache settings without which a unit built with a precompiled header is never cached: the
  # header's own macros and time stamps cannot be checked, and it is always newer than the units
  # that follow it.
  if(CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CCACHE_PROGRAM}")
  endif()
endif()

set(PELMOR_PCH_HEADERS
    <algorithm>
    <array>
    <atomic>
    <chrono>
    <cstddef>
    <cstdint>
    <cstdlib>
    <expected>
    <filesystem>
    <fstream>
    <functional>
    <map>
    <memory>
    <mutex>
    <optional>
    <set>
    <span>
    <string>
    <string_view>
    <system_error>
    <thread>
    <type_traits>
    <utility>
    <variant>
    <vector>
    <nlohmann/json.hpp>)

# pelmor_use_precompiled_headers(): run after every target is declared; gives each C++ target of
# the source tree one of the two headers. Include this file after ccache is found.
function(pelmor_use_precompiled_headers)
  if(NOT PELMOR_PCH)
    return()
  endif()
  set(anchor "${CMAKE_BINARY_DIR}/generated/precompiled_anchor.cpp")
  file(CONFIGURE OUTPUT "${anchor}" CONTENT "// The unit the precompiled headers are built beside.\n")
  add_library(pelmor_pch OBJECT "${anchor}")
  target_precompile_headers(pelmor_pch PRIVATE ${PELMOR_PCH_HEADERS})
  target_link_libraries(pelmor_pch PRIVATE nlohmann_json::nlohmann_json)
  set(has_tests FALSE)
  if(PELMOR_TESTS)
    set(has_tests TRUE)
    # Imported targets are seen only in the folder that found them.
    find_package(GTest REQUIRED)
    add_library(pelmor_test_pch OBJECT "${anchor}")
    target_precompile_headers(pelmor_test_pch PRIVATE ${PELMOR_PCH_HEADERS} <gtest/gtest.h>)
    target_link_libraries(pelmor_test_pch PRIVATE nlohmann_json::nlohmann_json GTest::gtest)
  endif()

  pelmor_compiled_targets(targets)
  foreach(target IN LISTS targets)
    if(target MATCHES "^pelmor_(test_)?pch$")
      continue()
    endif()
    # The tests' header defines the test framework's macros, so only a target that links the
    # framework itself may take it.
    get_target_property(links ${target} LINK_LIBRARIES)
    if(has_tests AND links MATCHES "GTest::")
      target_precompile_headers(${target} REUSE_FROM pelmor_test_pch)
    else()
      target_precompile_headers(${target} REUSE_FROM pelmor_pch)
    endif()
  endforeach()
endfunction()
