# Freestanding R3000 programs for the IOP's tests, built from C and assembly
# with the MIPS cross compiler. Each becomes three files in
# ${VELMIRE_FIXTURE_DIR}:
#   <name>.elf  the linked program
#   <name>.bin  its flat image, to be loaded at its text address
#   <name>.sym  one line per global symbol: its address in hexadecimal and its name
# No floating point, and no libgcc: Debian's is built for a later MIPS and
# holds instructions the IOP does not have. The same file is also run as a
# script (cmake -P) to make them.

include(${CMAKE_CURRENT_LIST_DIR}/VelmireSymbolTable.cmake)

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: CC, OBJCOPY, NM, FLAGS and SOURCES (separated by "|"), OUTPUT (path without suffix).
  string(REPLACE "|" ";" FLAGS "${FLAGS}")
  string(REPLACE "|" ";" SOURCES "${SOURCES}")
  execute_process(COMMAND ${CC} ${FLAGS} -o ${OUTPUT}.elf ${SOURCES} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "building ${OUTPUT}.elf failed")
  endif()
  execute_process(COMMAND ${OBJCOPY} -O binary ${OUTPUT}.elf ${OUTPUT}.bin RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "making the flat image of ${OUTPUT}.elf failed")
  endif()
  velmire_global_symbols(${NM} ${OUTPUT}.elf ${OUTPUT}.sym)
  return()
endif()

find_program(VELMIRE_R3000_CC mipsel-linux-gnu-gcc REQUIRED)
find_program(VELMIRE_R3000_OBJCOPY mipsel-linux-gnu-objcopy REQUIRED)
find_program(VELMIRE_R3000_NM mipsel-linux-gnu-nm REQUIRED)
set(VELMIRE_R3000_DIR ${PROJECT_SOURCE_DIR}/tests/fixtures/iop)
set(VELMIRE_R3000_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
# The compiler refuses the R3000 without -mfp32.
set(VELMIRE_R3000_FLAGS
  -march=r3000 -mfp32 -msoft-float -O2 -G0 -fno-pic -mno-abicalls -ffreestanding -nostdlib
  -ffunction-sections -fdata-sections
  -static -Wl,--build-id=none -Wl,--gc-sections -T ${VELMIRE_R3000_DIR}/r3000.ld)
# What GCC may call in freestanding code (memcpy, memset).
set(VELMIRE_R3000_RUNTIME ${VELMIRE_R5900_DIR}/support.c)

# velmire_r3000_arguments(<flags> SOURCES <file> ... [KEEP <symbol> ...])
# What a build script of R3000 code is given, set in the caller: `sources`
# (absolute, the support routines last) and `headers` to depend on, and
# `flags_arg` and `sources_arg`, the flags (with the KEEP symbols kept from
# the linker's garbage collection) and the sources joined by "|".
macro(velmire_r3000_arguments)
  cmake_parse_arguments(R3000 "" "" "FLAGS;SOURCES;KEEP" ${ARGN})
  velmire_fixture_sources(sources headers ${R3000_SOURCES})
  list(APPEND sources ${VELMIRE_R3000_RUNTIME})
  set(flags ${R3000_FLAGS})
  foreach(symbol IN LISTS R3000_KEEP)
    list(APPEND flags -Wl,--undefined=${symbol})
  endforeach()
  string(REPLACE ";" "|" flags_arg "${flags}")
  string(REPLACE ";" "|" sources_arg "${sources}")
endmacro()

# velmire_r3000_program(<name> TEXT_ADDRESS <address> SOURCES <file> ... [KEEP <symbol> ...])
# Builds the sources (relative to the calling folder) with the support
# routines, code from TEXT_ADDRESS on in the order of the sources. Functions nothing calls are dropped
# unless KEEP names them: the entry points a test jumps to.
function(velmire_r3000_program name)
  cmake_parse_arguments(ARG "" "TEXT_ADDRESS" "SOURCES;KEEP" ${ARGN})
  # The first source's code comes first, at TEXT_ADDRESS.
  velmire_r3000_arguments(FLAGS ${VELMIRE_R3000_FLAGS} -Wl,--defsym=__text_address=${ARG_TEXT_ADDRESS}
                          SOURCES ${ARG_SOURCES} KEEP ${ARG_KEEP})
  set(output ${VELMIRE_FIXTURE_DIR}/${name})
  add_custom_command(
    OUTPUT ${output}.elf ${output}.bin ${output}.sym
    COMMAND ${CMAKE_COMMAND} -DCC=${VELMIRE_R3000_CC} -DOBJCOPY=${VELMIRE_R3000_OBJCOPY} -DNM=${VELMIRE_R3000_NM}
            -DFLAGS=${flags_arg} -DSOURCES=${sources_arg} -DOUTPUT=${output} -P ${VELMIRE_R3000_SCRIPT}
    DEPENDS ${sources} ${headers} ${VELMIRE_R3000_DIR}/r3000.ld ${VELMIRE_R3000_SCRIPT}
            ${VELMIRE_SYMBOL_TABLE_SCRIPT}
    COMMENT "Building R3000 program ${name}"
    VERBATIM)
  add_custom_target(velmire_r3000_${name} DEPENDS ${output}.elf ${output}.bin ${output}.sym)
  add_dependencies(velmire_fixtures velmire_r3000_${name})
endfunction()
