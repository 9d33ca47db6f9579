# jx_install_man_page(<page source> <section>): installs a manual page compressed, as Debian
# keeps them (gzip -9n, so the package is the same at every build).
function(jx_install_man_page source section)
  get_filename_component(name ${source} NAME)
  set(copy ${CMAKE_BINARY_DIR}/man/${name})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source}
    COMMENT "Compressing the manual page ${name}"
    VERBATIM)
  add_custom_target(jx_man_${name} ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
