# The Wine lane: Windows test programs of the cross build, run under Wine by
# the preset's emulator (tools/wine-run.sh). Each program is one ctest test
# labelled `wine`, since each Wine process costs seconds; GoogleTest is built
# for Windows from Debian's sources.
enable_testing()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest is not held to the project's warnings.
foreach(target gtest gtest_main gmock gmock_main)
  if(TARGET ${target})
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "")
  endif()
endforeach()

# velmire_wine_test(<target> SOURCES <file>... [LIBS <library>...] [PREFIX <name>])
# A GoogleTest program for Windows, run under Wine as the ctest test <target>.
# PREFIX gives it a Wine prefix of its own, for a test that changes the
# Windows folder. Sources count from the calling folder; tests see the project
# folder and tests/ on their include path.
function(velmire_wine_test target)
  cmake_parse_arguments(ARG "" "PREFIX" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  # No MinGW runtime libraries to find beside the program.
  target_link_options(${target} PRIVATE -static)
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES LABELS wine TIMEOUT 180)
  if(ARG_PREFIX)
    set_tests_properties(${target} PROPERTIES ENVIRONMENT VELMIRE_WINE_PREFIX=${ARG_PREFIX})
  endif()
endfunction()
