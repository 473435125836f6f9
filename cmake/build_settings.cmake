# What a build is made with besides its sources, as cache variables (-DNAME=value) that land in one
# generated header, build_settings.h, reached through the pelmor_build_settings library. The build's
# commit is kept apart from it (src/update/build_information.cpp), so that a new commit recompiles
# one file and not everything that reads a setting.
set(PELMOR_DEFAULT_UPDATE_ENDPOINT "https://releases.dovek.com/pelmor/latest.json" CACHE STRING
    "The release manifest the update check reads unless the user names another")
set(PELMOR_UPDATER_PUBLIC_KEY "" CACHE STRING
    "The minisign public key that update packages are checked against: the Base64 of its whole .pub file")
set(PELMOR_BUNDLE_TYPE "unknown" CACHE STRING
    "The package format the program is delivered in (deb, rpm, appimage); packaging sets it")
set(PELMOR_SOURCE_REPOSITORY_URL "https://github.com/dovek/pelmor" CACHE STRING
    "The project's source repository, linked from the About window")
set(PELMOR_WEBSITE_URL "https://pelmor.dovek.dev" CACHE STRING "The project's website, linked from the About window")

configure_file("${CMAKE_SOURCE_DIR}/cmake/build_settings.h.in" "${CMAKE_BINARY_DIR}/generated/build_settings.h" @ONLY)
add_library(pelmor_build_settings INTERFACE)
target_include_directories(pelmor_build_settings INTERFACE "${CMAKE_BINARY_DIR}/generated")

# The commit the checkout is at, seven lower-case hex digits; 0000000 outside a checkout. CMake
# configures again when HEAD or the branch it names moves.
set(PELMOR_COMMIT_HASH "0000000")
find_program(PELMOR_GIT git)
if(PELMOR_GIT)
  execute_process(COMMAND "${PELMOR_GIT}" rev-parse --verify --quiet HEAD
                  WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE head RESULT_VARIABLE head_result
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(head_result EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
    string(SUBSTRING "${head}" 0 7 PELMOR_COMMIT_HASH)
    execute_process(COMMAND "${PELMOR_GIT}" rev-parse --path-format=absolute --git-path HEAD
                            --git-path packed-refs --symbolic-full-name HEAD
                    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE git_paths
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REPLACE "\n" ";" git_paths "${git_paths}")
    list(LENGTH git_paths git_path_count)
    if(git_path_count EQUAL 3)
      list(GET git_paths 0 head_file)
      list(GET git_paths 1 packed_refs_file)
      list(GET git_paths 2 branch_ref)
      set(watched "${head_file}" "${packed_refs_file}")
      if(branch_ref MATCHES "^refs/")
        execute_process(COMMAND "${PELMOR_GIT}" rev-parse --path-format=absolute --git-path "${branch_ref}"
                        WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE branch_file
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        list(APPEND watched "${branch_file}")
      endif()
      foreach(file IN LISTS watched)
        if(EXISTS "${file}")
          set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
        endif()
      endforeach()
    endif()
  endif()
endif()
