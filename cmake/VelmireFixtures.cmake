# Test fixtures made by the build from sources in the tree.
set(VELMIRE_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures)
file(MAKE_DIRECTORY ${VELMIRE_FIXTURE_DIR})
if(NOT TARGET velmire_fixtures)
  add_custom_target(velmire_fixtures ALL)
endif()
find_program(XORRISO xorriso REQUIRED)

# velmire_iso_image(<name> FILES <path on disc>=<host file> ...)
# Writes ${VELMIRE_FIXTURE_DIR}/<name>.iso: plain ISO 9660 (no Rock Ridge or
# Joliet), names with their ";1" version suffix, folders as deep as asked.
function(velmire_iso_image name)
  cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
  set(output ${VELMIRE_FIXTURE_DIR}/${name}.iso)
  set(grafts "")
  set(depends "")
  foreach(item IN LISTS ARG_FILES)
    string(FIND "${item}" "=" eq)
    math(EXPR after "${eq} + 1")
    string(SUBSTRING "${item}" ${after} -1 host)
    list(APPEND grafts "${item}")
    list(APPEND depends "${host}")
  endforeach()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${output}
    COMMAND ${XORRISO} -no_rc -as mkisofs -quiet -iso-level 2 -D -graft-points -o ${output} ${grafts}
    DEPENDS ${depends}
    COMMENT "Making disc image ${name}.iso"
    VERBATIM)
  add_custom_target(velmire_iso_${name} DEPENDS ${output})
  add_dependencies(velmire_fixtures velmire_iso_${name})
endfunction()

# velmire_fixture_sources(<sources var> <headers var> <source> ...)
# The sources as absolute paths (relative ones count from the calling
# folder) and the headers of their folders, which a rebuild depends on.
function(velmire_fixture_sources sources_var headers_var)
  set(sources "")
  set(headers "")
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${path})
    get_filename_component(folder ${path} DIRECTORY)
    file(GLOB folder_headers ${folder}/*.h)
    list(APPEND headers ${folder_headers})
  endforeach()
  set(${sources_var} ${sources} PARENT_SCOPE)
  set(${headers_var} ${headers} PARENT_SCOPE)
endfunction()

# velmire_python_fixture(<name> <script> <what>)
# Writes ${VELMIRE_FIXTURE_DIR}/<name> with the Python script, given the
# output path as its argument; <what> names the writer in the build's line.
function(velmire_python_fixture name script what)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(output ${VELMIRE_FIXTURE_DIR}/${name})
  add_custom_command(
    OUTPUT ${output}
    COMMAND Python3::Interpreter ${script} ${output}
    DEPENDS ${script}
    COMMENT "Writing ${name} with ${what}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER ${name} target)
  add_custom_target(velmire_fixture_${target} DEPENDS ${output})
  add_dependencies(velmire_fixtures velmire_fixture_${target})
endfunction()

include(VelmireR5900)
include(VelmireR3000)
include(VelmireIrx)
