# The MIME types of the playable formats, read from the table the program itself uses
# (media/PlayableFormats.h), so the desktop entry and the AppStream metadata name what the
# program opens. Sets
#   DROVIX_MIME_TYPES           every type, each format's alias after it (a CMake list)
#   DROVIX_DESKTOP_MIME_TYPES   the same as the desktop entry's MimeType value ("a;b;")
#   DROVIX_METAINFO_MEDIATYPES  the AppStream <mediatype> lines, one per format (no aliases)
set(formats_header ${CMAKE_SOURCE_DIR}/media/PlayableFormats.h)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${formats_header})

# Every line that opens with {" is a row; one that is not in the row's form stops the
# configure rather than leaving a type out.
file(STRINGS ${formats_header} format_rows REGEX "^[ \t]*{\"")
set(row_form "^[ \t]*{\"([a-z0-9]+)\", \"([a-z0-9.+/-]+)\", \"([a-z0-9.+/-]*)\", ([0-9]+)},$")
set(DROVIX_MIME_TYPES "")
set(DROVIX_METAINFO_MEDIATYPES "")
foreach(row IN LISTS format_rows)
  if(NOT row MATCHES "${row_form}")
    message(FATAL_ERROR "${formats_header}: a row not in the form {\"ext\", \"type\", \"alias\", place},: ${row}")
  endif()
  list(APPEND DROVIX_MIME_TYPES ${CMAKE_MATCH_2})
  if(NOT CMAKE_MATCH_3 STREQUAL "")
    list(APPEND DROVIX_MIME_TYPES ${CMAKE_MATCH_3})
  endif()
  list(APPEND DROVIX_METAINFO_MEDIATYPES "    <mediatype>${CMAKE_MATCH_2}</mediatype>")
endforeach()
if(NOT DROVIX_MIME_TYPES)
  message(FATAL_ERROR "${formats_header}: no playable formats found")
endif()
string(JOIN ";" DROVIX_DESKTOP_MIME_TYPES ${DROVIX_MIME_TYPES})
string(APPEND DROVIX_DESKTOP_MIME_TYPES ";")
string(JOIN "\n" DROVIX_METAINFO_MEDIATYPES ${DROVIX_METAINFO_MEDIATYPES})
