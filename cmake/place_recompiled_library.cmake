# cmake -DLIBRARY=built -DDESTINATION=folder [-DMARKER=file] -P place_recompiled_library.cmake
# Puts a freshly linked library in the program's folder: the marker goes
# first, the library is copied to a temporary file that then replaces the
# old one in one rename, and the marker is written last.
get_filename_component(name ${LIBRARY} NAME)
set(target ${DESTINATION}/${name})
set(temporary ${target}.tmp)
if(MARKER)
  file(REMOVE ${MARKER})
endif()
file(MAKE_DIRECTORY ${DESTINATION})
file(COPY_FILE ${LIBRARY} ${temporary} RESULT failed)
if(failed)
  file(REMOVE ${temporary})
  message(FATAL_ERROR "cannot write ${temporary}: ${failed}")
endif()
file(RENAME ${temporary} ${target} RESULT failed)
if(failed)
  file(REMOVE ${temporary})
  message(FATAL_ERROR "cannot replace ${target}: ${failed}")
endif()
if(MARKER)
  file(TOUCH ${MARKER})
endif()
