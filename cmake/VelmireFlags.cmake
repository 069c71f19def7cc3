# The compiler settings of the program's build that the recompiled-code
# libraries share with it (tools/recompiled builds them with these too).

# The console's arithmetic has no fused multiply-add and keeps denormals:
# never contract, never fast-math. The program is built for x86-64 processors
# with AVX2, BMI1, BMI2 and POPCNT (the pixel kernels' lane loops).
add_compile_options(-ffp-contract=off -fno-fast-math -mavx2 -mbmi -mbmi2 -mpopcnt)
if(WIN32)
  # 64-bit Windows keeps the stack 16-byte aligned and the compiler does not
  # realign it for 32-byte vectors it spills: aligned moves would fault there.
  add_compile_options(-Wa,-muse-unaligned-vector-move)
endif()
# Every build keeps line information: the sampling profiler's report and the
# sanitizers' reports name functions and source lines. Variables' locations
# (-g) would double the size of the test build.
add_compile_options(-g1)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()
# Generated code is compiled with the largest stack the system allows.
set(VELMIRE_GENERATED_CODE_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/big_stack.sh ${CMAKE_CXX_COMPILER_LAUNCHER})
