# Recompiled-code libraries: what `velmire IMAGE --recompile LIST D` writes
# (D/boot, D/hot, D/cold) and `velmire IMAGE --vu-recompile B D/vu` writes,
# built into the libraries the program loads from its own folder. The tests, the benchmark and tools/build-recompiled.sh all
# build them with these functions and the flags of VelmireFlags.
set(VELMIRE_RECOMPILED_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# velmire_recompiled_library(target (GROUP group | FILE name) DESTINATION folder SOURCES file...)
# One library, linked in the build tree and then placed in DESTINATION:
# through a temporary file and a rename, so that a program starting meanwhile
# finds the old library or the new one, never half of one. A GROUP's library
# takes that group's name (boot: velmire_game, hot: velmire_game_hot, vu:
# velmire_game_vu, ...),
# and the groups loaded late get their ".ready" marker, removed before and
# written after: a running program picks such a library up only once it is
# whole. FILE names a library of another name, without a marker. A second
# build replaces the library in the same way.
function(velmire_recompiled_library target)
  cmake_parse_arguments(ARG "" "GROUP;FILE;DESTINATION" "SOURCES" ${ARGN})
  set(marker "")
  if(ARG_GROUP STREQUAL boot)
    set(file velmire_game)
  elseif(ARG_GROUP)
    set(file velmire_game_${ARG_GROUP})
    set(marker ${ARG_DESTINATION}/${file}.ready)
  else()
    set(file ${ARG_FILE})
  endif()
  add_library(${target} MODULE ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${VELMIRE_RECOMPILED_ROOT})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${file}
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/recompiled-libraries/${target}
                        CXX_COMPILER_LAUNCHER "${VELMIRE_GENERATED_CODE_LAUNCHER}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DDESTINATION=${ARG_DESTINATION}
            -DMARKER=${marker} -P ${VELMIRE_RECOMPILED_ROOT}/cmake/place_recompiled_library.cmake
    VERBATIM)
endfunction()

# velmire_recompiled_libraries(GENERATED folder DESTINATION folder)
# Every group folder of the tool's output that holds sources becomes its
# library.
function(velmire_recompiled_libraries)
  cmake_parse_arguments(ARG "" "GENERATED;DESTINATION" "" ${ARGN})
  set(built "")
  foreach(group IN ITEMS boot hot cold vu)
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_GENERATED}/${group}/*.cpp)
    if(sources)
      velmire_recompiled_library(velmire_recompiled_${group} GROUP ${group} DESTINATION ${ARG_DESTINATION}
                                 SOURCES ${sources})
      list(APPEND built ${group})
    endif()
  endforeach()
  if(NOT built)
    message(FATAL_ERROR "${ARG_GENERATED} holds no generated code (boot/, hot/, cold/ or vu/)")
  endif()
endfunction()
