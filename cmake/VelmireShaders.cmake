# velmire_embed_shaders(<target> FOLDER <dir> FUNCTION <name>)
# Compiles every .hlsl file of the folder into the target as text: a
# generated source defines `std::span<const ShaderText> <name>()`, one entry
# per file, named by its file name without the extension, in name order.
function(velmire_embed_shaders target)
  cmake_parse_arguments(ARG "" "FOLDER;FUNCTION" "" ${ARGN})
  file(GLOB texts CONFIGURE_DEPENDS ${ARG_FOLDER}/*.hlsl)
  list(SORT texts)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${ARG_FUNCTION}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} "-DTEXTS=${texts}" -DFUNCTION=${ARG_FUNCTION} -DOUTPUT=${output}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_shaders.cmake
    DEPENDS ${texts} ${PROJECT_SOURCE_DIR}/cmake/embed_shaders.cmake
    COMMENT "Embedding the shader texts of ${ARG_FOLDER}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
