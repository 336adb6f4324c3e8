# cmake --install: the program with its portable folder (the cursor files
# under C/) in <prefix>/lib/drovix, a link to it in <prefix>/bin, the desktop
# entry and the icon. DESTDIR and --prefix are honoured.
set(DROVIX_PROGRAM_FOLDER lib/drovix)

install(TARGETS drovix RUNTIME DESTINATION ${DROVIX_PROGRAM_FOLDER})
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

install(FILES ${CMAKE_SOURCE_DIR}/skins/drovix.png DESTINATION share/icons/hicolor/256x256/apps)

# The entry names the program by its installed path, known only once the prefix is.
install(CODE "
  set(DROVIX_INSTALLED_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/bin/drovix\")
  configure_file(\"${CMAKE_SOURCE_DIR}/desktop/drovix.desktop.in\" \"${CMAKE_BINARY_DIR}/desktop/drovix.desktop\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE
       FILES \"${CMAKE_BINARY_DIR}/desktop/drovix.desktop\")
")
