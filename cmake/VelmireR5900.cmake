# Freestanding R5900 programs for the tests, built from C and assembly with the
# MIPS cross compiler. The console's ABI is o32 with 32-bit addresses; the
# R5900 has single-precision floating point only.
find_program(VELMIRE_R5900_CC mipsel-linux-gnu-gcc REQUIRED)
find_program(VELMIRE_R5900_READELF mipsel-linux-gnu-readelf REQUIRED)
set(VELMIRE_R5900_DIR ${PROJECT_SOURCE_DIR}/tests/fixtures/r5900)
set(VELMIRE_R5900_FLAGS
  -march=r5900 -msingle-float -O2 -ffreestanding -nostdlib -fno-pic -mno-abicalls -G0
  -ffunction-sections -fdata-sections -I${VELMIRE_R5900_DIR})
# Our start file and linker script: code at 0x100000 (or __text_address), one PT_LOAD per
# segment, no ABI-flags, register-info or build-id leftovers.
set(VELMIRE_R5900_LINK_FLAGS
  -static -Wl,--build-id=none -Wl,--gc-sections -Wl,-z,max-page-size=0x1000 -T ${VELMIRE_R5900_DIR}/r5900.ld)
set(VELMIRE_R5900_RUNTIME ${VELMIRE_R5900_DIR}/start.S ${VELMIRE_R5900_DIR}/support.c)

# velmire_r5900_program(<name> [TEXT_ADDRESS <address>] SOURCES <file> ...)
# Writes ${VELMIRE_FIXTURE_DIR}/<name>.elf from the sources (relative to the
# calling folder), the start file and the support routines, with its code at
# TEXT_ADDRESS (0x100000 unless given). main's result is in v0 when the
# program ends at its BREAK.
function(velmire_r5900_program name)
  cmake_parse_arguments(ARG "" "TEXT_ADDRESS" "SOURCES" ${ARGN})
  set(place "")
  if(ARG_TEXT_ADDRESS)
    set(place -Wl,--defsym=__text_address=${ARG_TEXT_ADDRESS})
  endif()
  set(output ${VELMIRE_FIXTURE_DIR}/${name}.elf)
  velmire_fixture_sources(sources headers ${ARG_SOURCES})
  file(GLOB runtime_headers ${VELMIRE_R5900_DIR}/*.h)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${VELMIRE_R5900_CC} ${VELMIRE_R5900_FLAGS} ${VELMIRE_R5900_LINK_FLAGS} ${place} -o ${output}
            ${VELMIRE_R5900_RUNTIME} ${sources}
    DEPENDS ${sources} ${headers} ${runtime_headers} ${VELMIRE_R5900_RUNTIME} ${VELMIRE_R5900_DIR}/r5900.ld
    COMMENT "Building R5900 program ${name}.elf"
    VERBATIM)
  add_custom_target(velmire_r5900_${name} DEPENDS ${output})
  add_dependencies(velmire_fixtures velmire_r5900_${name})
endfunction()
