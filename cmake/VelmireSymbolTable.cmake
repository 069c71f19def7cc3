set(VELMIRE_SYMBOL_TABLE_SCRIPT ${CMAKE_CURRENT_LIST_FILE})  # what scripts using it depend on

# velmire_symbol_table(<nm output> <types> <file>)
# Writes one "<value> <name>" line per symbol that nm listed ("<value>
# <type> <name>") with one of the type letters in <types> (a character-class
# body such as "tT"). Also used in script mode.
function(velmire_symbol_table symbols types file)
  string(REGEX MATCHALL "[0-9a-f]+ [${types}] [A-Za-z0-9_.$]+" lines "${symbols}")
  set(table "")
  foreach(line IN LISTS lines)
    string(REPLACE " " ";" fields "${line}")
    list(GET fields 0 value)
    list(GET fields 2 name)
    string(APPEND table "${value} ${name}\n")
  endforeach()
  file(WRITE ${file} "${table}")
endfunction()

# velmire_global_symbols(<nm> <elf> <file>)
# The table of every global symbol an ELF program defines, as listed by nm.
function(velmire_global_symbols nm elf file)
  execute_process(COMMAND ${nm} --defined-only -g ${elf} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "listing the symbols of ${elf} failed")
  endif()
  velmire_symbol_table("${symbols}" "A-Za-z" ${file})
endfunction()
