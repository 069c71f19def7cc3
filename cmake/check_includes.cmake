# cmake -DLIST=file -DFORBID=a|b -DSTAMP=file -P check_includes.cmake
# Fails, naming every offending line, when a file named in LIST (one path a
# line) includes a header from a folder in FORBID; on success touches STAMP.
file(STRINGS ${LIST} files)
set(found "")
foreach(path IN LISTS files)
  file(STRINGS ${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${FORBID})/")
  foreach(line IN LISTS includes)
    string(STRIP "${line}" line)
    string(APPEND found "\n  ${path}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "included from a layer above (${FORBID}):${found}")
endif()
file(TOUCH ${STAMP})
