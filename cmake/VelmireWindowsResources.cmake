# The resources of the Windows programs: the application icon they share and
# each one's manifest, compiled by MinGW's windres.

# The icon: our own picture (a tower under a crescent moon), drawn by
# ImageMagick at 256 pixels and stored with copies at 64, 48, 32 and 16, all
# 32 bits per pixel, the largest as PNG as Windows keeps it.
find_program(VELMIRE_CONVERT convert HINTS /usr/bin REQUIRED)
set(VELMIRE_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources)
set(VELMIRE_PROGRAM_ICON ${VELMIRE_RESOURCE_DIR}/velmire.ico)
set(tower "60,216 60,132 52,132 52,112 68,112 68,124 80,124 80,112 96,112 96,124 108,124 108,112 124,112 124,132 116,132 116,216")
set(wall "116,216 116,168 132,168 132,156 144,156 144,168 160,168 160,156 172,156 172,168 188,168 188,156 200,156 200,216")
add_custom_command(
  OUTPUT ${VELMIRE_PROGRAM_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMIRE_RESOURCE_DIR}
  COMMAND ${VELMIRE_CONVERT}
          -size 256x256 "gradient:#3b2c78-#0f0a24"
          "(" -size 256x256 xc:none -fill white -draw "roundrectangle 6,6 249,249 44,44" ")"
          -compose DstIn -composite
          "(" -size 256x256 xc:none -fill "#f2d58a" -draw "circle 150,92 150,40"
            "(" -size 256x256 xc:none -fill white -draw "circle 174,76 174,32" ")"
            -compose DstOut -composite ")"
          -compose Over -composite
          -fill "#d9a441" -draw "polygon ${tower}" -draw "polygon ${wall}"
          -fill "#0f0a24" -draw "rectangle 80,180 96,216" -draw "rectangle 84,144 92,160"
          -depth 8 -define icon:auto-resize=256,64,48,32,16 ${VELMIRE_PROGRAM_ICON}
  DEPENDS ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Drawing the program icon"
  VERBATIM)
add_custom_target(velmire_program_icon DEPENDS ${VELMIRE_PROGRAM_ICON})

# velmire_windows_resources(<target> <script.rc> [DEPENDS <file>...])
# Compiles the resource script (it finds the icon as "velmire.ico" and its own
# folder's files by name) and links the resources into the program. windres
# runs on its own: the compilers' options are not its options.
function(velmire_windows_resources target script)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  get_filename_component(script ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(folder ${script} DIRECTORY)
  set(depends "")
  foreach(file IN LISTS ARG_DEPENDS)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND depends ${file})
  endforeach()
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources.o)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_RC_COMPILER} -I ${folder} -I ${VELMIRE_RESOURCE_DIR} -O coff ${script} ${object}
    DEPENDS ${script} ${depends} ${VELMIRE_PROGRAM_ICON}
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${object})
endfunction()
