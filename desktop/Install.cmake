# cmake --install: the program with its portable folder (the cursor files under C/) in
# <prefix>/lib/drovix, a link to it in <prefix>/bin, the desktop entry, AppStream
# metadata, the icon at every size, the manual page, the copyright file and changelog.
# DESTDIR and --prefix are honoured; the Debian package (desktop/Package.cmake) is this
# same tree under /usr.
set(DROVIX_PROGRAM_FOLDER lib/drovix)
include(${CMAKE_CURRENT_LIST_DIR}/PlayableFormats.cmake)
string(TOLOWER "https://${DROVIX_PRODUCT_HOST}" DROVIX_PRODUCT_PAGE)

install(TARGETS drovix RUNTIME DESTINATION ${DROVIX_PROGRAM_FOLDER})
install(TARGETS drovix_http drovix_media drovix_sign LIBRARY DESTINATION ${DROVIX_PROGRAM_FOLDER})
foreach(pair ${DROVIX_CURSORS})
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 src)
  list(GET parts 1 dst)
  get_filename_component(dst_dir ${dst} DIRECTORY)
  get_filename_component(dst_name ${dst} NAME)
  install(FILES ${CMAKE_SOURCE_DIR}/${src} DESTINATION ${DROVIX_PROGRAM_FOLDER}/${dst_dir} RENAME ${dst_name})
endforeach()

# A relative link, so the tree works wherever DESTDIR puts it.
set(DROVIX_LINK_DIR ${CMAKE_BINARY_DIR}/desktop/bin)
file(MAKE_DIRECTORY ${DROVIX_LINK_DIR})
file(CREATE_LINK ../${DROVIX_PROGRAM_FOLDER}/drovix ${DROVIX_LINK_DIR}/drovix SYMBOLIC)
install(FILES ${DROVIX_LINK_DIR}/drovix DESTINATION bin)

foreach(size 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/skins/icons/drovix_${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME drovix.png)
endforeach()

configure_file(${CMAKE_SOURCE_DIR}/desktop/example.drovix.player.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/desktop/example.drovix.player.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/desktop/example.drovix.player.metainfo.xml DESTINATION share/metainfo)
# The entry with its MIME types now; the program's path waits for the prefix (below), so
# its placeholder passes through as it stands.
set(DROVIX_INSTALLED_PROGRAM "@DROVIX_INSTALLED_PROGRAM@")
configure_file(${CMAKE_SOURCE_DIR}/desktop/drovix.desktop.in ${CMAKE_BINARY_DIR}/desktop/drovix.desktop.in @ONLY)
unset(DROVIX_INSTALLED_PROGRAM)
configure_file(${CMAKE_SOURCE_DIR}/desktop/copyright ${CMAKE_BINARY_DIR}/desktop/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/desktop/copyright DESTINATION share/doc/drovix)

# The entry names the program by its installed path, known only once the prefix is;
# the manual page is compressed the way Debian keeps them (no name, no time stamp).
install(CODE "
  set(DROVIX_INSTALLED_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/bin/drovix\")
  configure_file(\"${CMAKE_BINARY_DIR}/desktop/drovix.desktop.in\" \"${CMAKE_BINARY_DIR}/desktop/drovix.desktop\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE
       FILES \"${CMAKE_BINARY_DIR}/desktop/drovix.desktop\")
  execute_process(COMMAND gzip -9n -c \"${CMAKE_SOURCE_DIR}/desktop/drovix.1\"
                  OUTPUT_FILE \"${CMAKE_BINARY_DIR}/desktop/drovix.1.gz\" RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR \"gzip of the manual page failed: \${gzip_result}\")
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/man/man1\" TYPE FILE
       FILES \"${CMAKE_BINARY_DIR}/desktop/drovix.1.gz\")
  execute_process(COMMAND gzip -9n -c \"${CMAKE_SOURCE_DIR}/desktop/changelog\"
                  OUTPUT_FILE \"${CMAKE_BINARY_DIR}/desktop/changelog.gz\" RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR \"gzip of the changelog failed: \${gzip_result}\")
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/doc/drovix\" TYPE FILE
       FILES \"${CMAKE_BINARY_DIR}/desktop/changelog.gz\")
")
