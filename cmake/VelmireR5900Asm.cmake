# R5900 programs for the tests, written as GNU assembly and assembled by the
# MIPS cross assembler for the R5900 (never encoded by hand). Each table
# becomes two files in ${VELMIRE_FIXTURE_DIR}/r5900-asm:
#   <name>.bin  the .text section as raw little-endian words
#   <name>.sym  one line per label: its byte offset in hexadecimal and its name
# which the tests read at run time (tests/support/r5900_asm.h). The same file
# is also run as a script (cmake -P) to make them.

include(${CMAKE_CURRENT_LIST_DIR}/VelmireSymbolTable.cmake)

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: AS, OBJCOPY, NM, SOURCE, FLAGS (comma-separated), OUTPUT (path without suffix).
  string(REPLACE "," ";" FLAGS "${FLAGS}")
  execute_process(COMMAND ${AS} ${FLAGS} -o ${OUTPUT}.o ${SOURCE} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "assembling ${SOURCE} failed")
  endif()
  execute_process(COMMAND ${OBJCOPY} -O binary -j .text ${OUTPUT}.o ${OUTPUT}.bin RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "extracting the words of ${SOURCE} failed")
  endif()
  execute_process(COMMAND ${NM} --defined-only -n ${OUTPUT}.o OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "listing the labels of ${SOURCE} failed")
  endif()
  # Keep the labels of .text (types t and T).
  velmire_symbol_table("${symbols}" "tT" ${OUTPUT}.sym)
  file(REMOVE ${OUTPUT}.o)
  return()
endif()

find_program(MIPSEL_AS mipsel-linux-gnu-as REQUIRED)
find_program(MIPSEL_OBJCOPY mipsel-linux-gnu-objcopy REQUIRED)
find_program(MIPSEL_NM mipsel-linux-gnu-nm REQUIRED)
set(VELMIRE_R5900_ASM_DIR ${VELMIRE_FIXTURE_DIR}/r5900-asm)
file(MAKE_DIRECTORY ${VELMIRE_R5900_ASM_DIR})
set(VELMIRE_R5900_ASM_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# velmire_r5900_asm(<name> <source.s> [MARCH <cpu>] [FLAGS <assembler flag>...])
# Assembles little-endian for the R5900 (or for MARCH, e.g. mips32 for a
# reference that runs under qemu) with FLAGS added, e.g. -msingle-float.
function(velmire_r5900_asm name source)
  cmake_parse_arguments(ARG "" "MARCH" "FLAGS" ${ARGN})
  if(NOT ARG_MARCH)
    set(ARG_MARCH r5900)
  endif()
  get_filename_component(source ${source} ABSOLUTE)
  set(output ${VELMIRE_R5900_ASM_DIR}/${name})
  set(flags -march=${ARG_MARCH} -EL --fatal-warnings ${ARG_FLAGS})
  string(REPLACE ";" "," flags_arg "${flags}")
  add_custom_command(
    OUTPUT ${output}.bin ${output}.sym
    COMMAND ${CMAKE_COMMAND} -DAS=${MIPSEL_AS} -DOBJCOPY=${MIPSEL_OBJCOPY} -DNM=${MIPSEL_NM}
            -DSOURCE=${source} -DFLAGS=${flags_arg} -DOUTPUT=${output} -P ${VELMIRE_R5900_ASM_SCRIPT}
    DEPENDS ${source} ${VELMIRE_R5900_ASM_SCRIPT} ${VELMIRE_SYMBOL_TABLE_SCRIPT}
    COMMENT "Assembling ${ARG_MARCH} table ${name}"
    VERBATIM)
  add_custom_target(velmire_r5900_asm_${name} DEPENDS ${output}.bin ${output}.sym)
  add_dependencies(velmire_fixtures velmire_r5900_asm_${name})
endfunction()

# The reference tools the tests run: the disassembler and the MIPS32 user-mode
# emulator, written to <fixtures>/r5900-asm/tools.txt as "name=path" lines.
find_program(MIPSEL_OBJDUMP mipsel-linux-gnu-objdump REQUIRED)
find_program(MIPSEL_GCC mipsel-linux-gnu-gcc REQUIRED)
find_program(QEMU_MIPSEL qemu-mipsel REQUIRED)
file(WRITE ${VELMIRE_R5900_ASM_DIR}/tools.txt "objdump=${MIPSEL_OBJDUMP}\nqemu=${QEMU_MIPSEL}\n")

# velmire_mipsel_program(<name> SOURCES <file>... [FLAGS <compiler flag>...])
# A static little-endian MIPS program (C and assembly, freestanding unless
# FLAGS say otherwise: no MIPS C library is installed) for qemu-mipsel,
# written to <fixtures>/r5900-asm/<name>.
function(velmire_mipsel_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;FLAGS" ${ARGN})
  set(sources "")
  set(headers "")
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND sources ${source})
    get_filename_component(folder ${source} DIRECTORY)
    file(GLOB folder_headers ${folder}/*.h)
    list(APPEND headers ${folder_headers})
  endforeach()
  set(output ${VELMIRE_R5900_ASM_DIR}/${name})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${MIPSEL_GCC} -static -O1 -Wall -Wextra ${ARG_FLAGS} -o ${output} ${sources}
    DEPENDS ${sources} ${headers}
    COMMENT "Building MIPS32 program ${name}"
    VERBATIM)
  add_custom_target(velmire_mipsel_${name} DEPENDS ${output})
  add_dependencies(velmire_fixtures velmire_mipsel_${name})
endfunction()
