# Turns the files of res/ into a C++ source that holds their bytes, so the resource store can
# read them without touching the disk.
function(qor_embed_files out_cpp symbol)
  set(files ${ARGN})
  add_custom_command(
    OUTPUT ${out_cpp}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out_cpp} -DSYMBOL=${symbol} -DBASE=${CMAKE_SOURCE_DIR}/res
            "-DFILES=${files}" -P ${CMAKE_SOURCE_DIR}/cmake/EmbedWrite.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/EmbedWrite.cmake
    COMMENT "Embedding resources"
    VERBATIM)
endfunction()
