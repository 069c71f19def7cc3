# {}-style formatting: the system's {fmt}; on the Windows cross build its headers
# are used header-only (copied so that no other host header joins the include path).
add_library(velmire_fmt INTERFACE)
if(VELMIRE_WINDOWS)
  find_path(FMT_HEADER_DIR fmt/format.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(fmt_copy ${CMAKE_BINARY_DIR}/fmt-include)
  file(COPY ${FMT_HEADER_DIR}/fmt DESTINATION ${fmt_copy})
  target_include_directories(velmire_fmt SYSTEM INTERFACE ${fmt_copy})
  target_compile_definitions(velmire_fmt INTERFACE FMT_HEADER_ONLY=1)
else()
  find_package(fmt REQUIRED)
  target_link_libraries(velmire_fmt INTERFACE fmt::fmt)
endif()
