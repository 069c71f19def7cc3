# Every program bytecode that the Wine lane wrote (cmake -DVKD3D=... -DSPIRV_VAL=...
# -DDIR=... -P dxbc_spirv.cmake): vkd3d-compiler turns each into SPIR-V, which
# spirv-val must accept. At least one file must be there.
file(GLOB programs ${DIR}/*.dxbc)
if(NOT programs)
  message(FATAL_ERROR "no bytecode in ${DIR}")
endif()
foreach(dxbc ${programs})
  set(spirv ${dxbc}.spv)
  execute_process(COMMAND ${VKD3D} -x dxbc-tpf -b spirv-binary -o ${spirv} ${dxbc}
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "vkd3d-compiler ${dxbc}: exit ${status}\n${errors}")
  endif()
  execute_process(COMMAND ${SPIRV_VAL} ${spirv} RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "spirv-val ${spirv}: exit ${status}\n${output}${errors}")
  endif()
  message("${dxbc}: SPIR-V valid")
endforeach()
