# velmire_library(name FOLDERS dir... [FILES glob...] [EXCLUDE glob...] DEPS target...)
# One static library from every .cpp directly in the listed source folders
# (sub-folders are listed on their own) and the FILES globs, minus the EXCLUDE
# globs; globs are relative to the project folder.
function(velmire_library name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;FILES;EXCLUDE;DEPS" ${ARGN})
  set(sources)
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(pattern IN LISTS ARG_FILES)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${pattern})
    list(APPEND sources ${found})
  endforeach()
  foreach(pattern IN LISTS ARG_EXCLUDE)
    file(GLOB excluded CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${pattern})
    if(excluded)
      list(REMOVE_ITEM sources ${excluded})
    endif()
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# velmire_forbid_includes(target FOLDERS dir... [FILES glob...] FORBID folder...)
# Stops the build of the target when a source or header directly in the listed
# folders or matching the FILES globs includes a header from one of the FORBID
# folders: a library never reaches into a layer above it.
function(velmire_forbid_includes target)
  cmake_parse_arguments(ARG "" "" "FOLDERS;FILES;FORBID" ${ARGN})
  set(patterns)
  foreach(folder IN LISTS ARG_FOLDERS)
    list(APPEND patterns ${folder}/*.cpp ${folder}/*.h)
  endforeach()
  list(APPEND patterns ${ARG_FILES})
  set(checked)
  foreach(pattern IN LISTS patterns)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${pattern})
    list(APPEND checked ${found})
  endforeach()
  set(list_file ${CMAKE_BINARY_DIR}/include-checks/${target}.txt)
  string(REPLACE ";" "\n" lines "${checked}")
  file(WRITE ${list_file} "${lines}\n")
  string(REPLACE ";" "|" forbidden "${ARG_FORBID}")
  set(stamp ${CMAKE_BINARY_DIR}/include-checks/${target}.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLIST=${list_file} -DFORBID=${forbidden} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${checked} ${list_file} ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()
