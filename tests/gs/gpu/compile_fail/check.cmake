# Compiles SOURCE (syntax only) once per case: CASE 0 must compile, every
# other case must fail with the compiler error that names its fault.
set(flags -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I${INCLUDE})
execute_process(COMMAND ${CXX} ${flags} -DCASE=0 ${SOURCE} RESULT_VARIABLE rc ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the faultless text does not compile:\n${log}")
endif()
set(expect_1 "no match for [^\n]*operator/")    # division
set(expect_2 "use of deleted function")           # double to integer
set(expect_3 "is not a constant expression")      # integer variable to double
set(expect_4 "min.*is ambiguous")                 # min on doubles
set(expect_5 "is not a constant expression")      # integer operand
foreach(case 1 2 3 4 5)
  execute_process(COMMAND ${CXX} ${flags} -DCASE=${case} ${SOURCE} RESULT_VARIABLE rc ERROR_VARIABLE log)
  if(rc EQUAL 0)
    message(FATAL_ERROR "case ${case} compiles")
  endif()
  if(NOT log MATCHES "error: [^\n]*${expect_${case}}")
    message(FATAL_ERROR "case ${case} fails, but not with \"${expect_${case}}\":\n${log}")
  endif()
  message(STATUS "case ${case} refused")
endforeach()
