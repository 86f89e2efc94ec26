# What cmake --install puts beside the programs for the desktop: the desktop
# entries, the icon in the hicolor theme and the manual pages. Included from
# the top-level CMakeLists.txt after the programs' own install rules.

# The icon, drawn at build time by tools/make_icon.cpp at each of these sizes.
set(CELO_ICON_SIZES 16 22 24 32 48 64 128 256)
set(CELO_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
add_executable(make_icon tools/make_icon.cpp)
target_link_libraries(make_icon PRIVATE celo_platform)
set(icon_files)
foreach(size ${CELO_ICON_SIZES})
  list(APPEND icon_files ${CELO_ICON_DIR}/celorama-${size}.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CELO_ICON_DIR}
  COMMAND make_icon ${CELO_ICON_DIR} ${CELO_ICON_SIZES}
  DEPENDS make_icon)
add_custom_target(icon ALL DEPENDS ${icon_files})
add_dependencies(programs icon)

foreach(size ${CELO_ICON_SIZES})
  install(FILES ${CELO_ICON_DIR}/celorama-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME celorama.png)
endforeach()

# The desktop entries: the editor in the menu, the player for FLI files
# (video/x-flic, which shared-mime-info already knows by *.fli and *.flc).
install(FILES ${PROJECT_SOURCE_DIR}/data/celorama.desktop ${PROJECT_SOURCE_DIR}/data/celoview.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Who packs and answers for the programs: the package's Maintainer, and the
# contact of its copyright file and changelog.
set(CELO_MAINTAINER "celorama developers <dev@celorama.org>" CACHE STRING
  "The maintainer's name and address, for the package, its copyright file and its changelog")

# The manual pages, compressed as the desktop's man expects them; gzip -n
# keeps the name and time out, so a build makes the same bytes each time.
set(CELO_DOC_DIR ${CMAKE_BINARY_DIR}/doc)
set(doc_files)
foreach(page celorama celoview flitool)
  set(out ${CELO_DOC_DIR}/${page}.1.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CELO_DOC_DIR}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${PROJECT_SOURCE_DIR}/docs/man/${page}.1 ${out}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}.1 VERBATIM)
  list(APPEND doc_files ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The licence as a machine-readable copyright file, and the changelog (the
# top-level CHANGELOG, in the Debian changelog format, signed by
# CELO_MAINTAINER), compressed: both in share/doc/celorama.
configure_file(${PROJECT_SOURCE_DIR}/data/copyright.in ${CELO_DOC_DIR}/copyright @ONLY)
file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG changelog_text)
string(REGEX REPLACE "\n -- [^\n]*>  " "\n -- ${CELO_MAINTAINER}  " changelog_text "${changelog_text}")
file(WRITE ${CELO_DOC_DIR}/changelog.new "${changelog_text}")
configure_file(${CELO_DOC_DIR}/changelog.new ${CELO_DOC_DIR}/changelog COPYONLY)   # touched only when it changed
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG)
add_custom_command(OUTPUT ${CELO_DOC_DIR}/changelog.gz
  COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${CELO_DOC_DIR}/changelog ${CELO_DOC_DIR}/changelog.gz
  DEPENDS ${CELO_DOC_DIR}/changelog VERBATIM)
list(APPEND doc_files ${CELO_DOC_DIR}/changelog.gz)
add_custom_target(docs ALL DEPENDS ${doc_files})
add_dependencies(programs docs)
install(FILES ${CELO_DOC_DIR}/copyright ${CELO_DOC_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/celorama)
