# Writes the recompiler tool's inputs for an R5900 program from its symbols:
# functions.txt ("entry start-end" per sized code symbol, as a Ghidra export
# gives them) and the group lists beside it, every third function to start
# and every third to the game's hot set; the rest, and what no symbol covers,
# is cold. With -DONE_GROUP=ON no group lists are written: the tool then puts
# every function in the boot group. listed.txt, the entries alone, serves
# as an --only list that leaves out the code the tool would find in the gaps
# between the functions: for a test program, its data and the zeros after
# it, megabytes of C++ that never run.
# cmake -DNM=<nm> -DELF=<program.elf> -DOUT=<folder> [-DONE_GROUP=ON] -P function_lists.cmake
execute_process(COMMAND ${NM} -S -n --defined-only ${ELF} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} failed on ${ELF}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(functions "")
set(listed "")
set(boot "# functions the program runs first\n")
set(hot "# functions the program runs later\n")
set(index 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([0-9a-f]+) ([0-9a-f]+) [tT] ")
    continue()
  endif()
  set(address ${CMAKE_MATCH_1})
  math(EXPR last "0x${address} + 0x${CMAKE_MATCH_2} - 1" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND functions "${address} ${address}-${last}\n")
  string(APPEND listed "0x${address}\n")
  math(EXPR group "${index} % 3")
  if(group EQUAL 0)
    string(APPEND boot "0x${address}\n")
  elseif(group EQUAL 1)
    string(APPEND hot "${address}\n")
  endif()
  math(EXPR index "${index} + 1")
endforeach()
if(index LESS 3)
  message(FATAL_ERROR "${ELF}: too few functions")
endif()
file(WRITE ${OUT}/functions.txt "${functions}")
file(WRITE ${OUT}/listed.txt "${listed}")
if(ONE_GROUP)
  file(REMOVE ${OUT}/boot-functions.txt ${OUT}/hot-functions.txt)
else()
  file(WRITE ${OUT}/boot-functions.txt "${boot}")
  file(WRITE ${OUT}/hot-functions.txt "${hot}")
endif()
