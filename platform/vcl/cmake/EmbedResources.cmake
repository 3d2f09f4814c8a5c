# kx_embed_resources(<target> <dir>): compiles the form resources (*.dfm) and bitmaps (*.bmp) of <dir>
# into <target>. They register themselves when the library loads: each form resource under the class
# its first object names, each bitmap under its file name without extension, in capitals.
set(KX_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_resources_script.cmake CACHE INTERNAL "")

function(kx_embed_resources target dir)
  file(GLOB files CONFIGURE_DEPENDS ${dir}/*.dfm ${dir}/*.bmp)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DFILES=${files}" -P ${KX_EMBED_SCRIPT}
    DEPENDS ${files} ${KX_EMBED_SCRIPT}
    COMMENT "Embedding the resources of ${dir}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
