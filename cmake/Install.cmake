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

# The manual pages.
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/celorama.1 ${PROJECT_SOURCE_DIR}/docs/man/celoview.1
  ${PROJECT_SOURCE_DIR}/docs/man/flitool.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
