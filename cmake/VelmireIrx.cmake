# IRX modules for the IOP's tests: relocatable R3000 programs in the file
# format the IOP's module loader reads. Each module becomes, in
# ${VELMIRE_FIXTURE_DIR}:
#   <name>.irx       linked at address 0 with its relocations kept (ld -q),
#                    one loadable segment and the module-information header,
#                    the ELF type set to 0xFF80
#   <name>.sym       one line per global symbol: its offset in the module
#   <name>-240c0.elf the same sources linked again at 0x240C0, where a fresh
#                    link puts its first module: what relocating there must give
# The same file is also run as a script (cmake -P) to make them.

include(${CMAKE_CURRENT_LIST_DIR}/VelmireSymbolTable.cmake)

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: CC, NM, STAMP, FLAGS and SOURCES (separated by "|"), OUTPUT (path without suffix).
  string(REPLACE "|" ";" FLAGS "${FLAGS}")
  string(REPLACE "|" ";" SOURCES "${SOURCES}")
  foreach(link IN ITEMS "0;${OUTPUT}.elf" "0x240C0;${OUTPUT}-240c0.elf")
    list(GET link 0 base)
    list(GET link 1 elf)
    execute_process(COMMAND ${CC} ${FLAGS} -Wl,--defsym=__base=${base} -o ${elf} ${SOURCES} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "building ${elf} failed")
    endif()
  endforeach()
  execute_process(COMMAND ${STAMP} ${OUTPUT}.elf ${OUTPUT}.irx RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "making ${OUTPUT}.irx failed")
  endif()
  velmire_global_symbols(${NM} ${OUTPUT}.elf ${OUTPUT}.sym)
  return()
endif()

set(VELMIRE_IRX_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
# The R3000 flags without their link script; no gp-relative data, which the
# loader does not relocate.
set(VELMIRE_IRX_FLAGS
  -march=r3000 -mfp32 -msoft-float -O2 -G0 -mno-gpopt -fno-pic -mno-abicalls -ffreestanding -nostdlib
  -ffunction-sections -fdata-sections
  -static -Wl,--build-id=none -Wl,-q -Wl,--gc-sections -Wl,-z,max-page-size=16 -T ${VELMIRE_R3000_DIR}/irx.ld)

# velmire_irx_module(<name> SOURCES <file> ... [KEEP <symbol> ...])
# Builds the sources (relative to the calling folder) with the support
# routines; the module starts at its function _start. Functions neither it
# nor its export tables reach are dropped unless KEEP names them.
function(velmire_irx_module name)
  velmire_r3000_arguments(FLAGS ${VELMIRE_IRX_FLAGS} ${ARGN})
  set(output ${VELMIRE_FIXTURE_DIR}/${name})
  add_custom_command(
    OUTPUT ${output}.irx ${output}.sym ${output}-240c0.elf
    COMMAND ${CMAKE_COMMAND} -DCC=${VELMIRE_R3000_CC} -DNM=${VELMIRE_R3000_NM} -DSTAMP=$<TARGET_FILE:velmire_irx_stamp>
            -DFLAGS=${flags_arg} -DSOURCES=${sources_arg} -DOUTPUT=${output} -P ${VELMIRE_IRX_SCRIPT}
    DEPENDS ${sources} ${headers} ${VELMIRE_R3000_DIR}/irx.ld ${VELMIRE_IRX_SCRIPT} ${VELMIRE_SYMBOL_TABLE_SCRIPT}
            velmire_irx_stamp
    COMMENT "Building IRX module ${name}"
    VERBATIM)
  add_custom_target(velmire_irx_${name} DEPENDS ${output}.irx ${output}.sym ${output}-240c0.elf)
  add_dependencies(velmire_fixtures velmire_irx_${name})
endfunction()
