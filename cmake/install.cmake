# What `cmake --install` puts on the system: the program, its desktop entry and icon (so that it
# shows in the desktop's application list), the shell completions and the attributions.
# The attributions are the page the front end's build writes, with every package it lists.
include(GNUInstallDirs)

set(PELMOR_APP_ID "com.dovek.pelmor")
set(PELMOR_ICON_SOURCE "${CMAKE_SOURCE_DIR}/frontend/public/icon.svg")
set(PELMOR_ICON_SIZES 16 24 32 48 64 128 256 512)
set(generated "${CMAKE_BINARY_DIR}/install-data")

# The completions are printed by the program itself, so they always match the command line it
# parses. A sanitizer build's exit may report leaks of the toolkit, which say nothing here.
set(completion_files "")
foreach(shell bash zsh fish)
  set(output "${generated}/completions/pelmor.${shell}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${generated}/completions"
    COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:pelmor> completions ${shell} > "${output}"
    DEPENDS pelmor
    COMMENT "Writing the ${shell} completion script"
    VERBATIM)
  list(APPEND completion_files "${output}")
endforeach()

# PNG icons for the desktops and menus that do not draw SVG.
find_program(PELMOR_RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_files "")
foreach(size IN LISTS PELMOR_ICON_SIZES)
  set(output "${generated}/icons/${size}/${PELMOR_APP_ID}.png")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${generated}/icons/${size}"
    COMMAND "${PELMOR_RSVG_CONVERT}" --width ${size} --height ${size} --format png --output "${output}" "${PELMOR_ICON_SOURCE}"
    DEPENDS "${PELMOR_ICON_SOURCE}"
    VERBATIM)
  list(APPEND icon_files "${output}")
endforeach()
add_custom_target(pelmor_install_data ALL DEPENDS ${completion_files} ${icon_files})

install(TARGETS pelmor RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${CMAKE_SOURCE_DIR}/data/${PELMOR_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PELMOR_ICON_SOURCE}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME "${PELMOR_APP_ID}.svg")
foreach(size IN LISTS PELMOR_ICON_SIZES)
  install(FILES "${generated}/icons/${size}/${PELMOR_APP_ID}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
install(FILES "${generated}/completions/pelmor.bash" DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
        RENAME pelmor)
install(FILES "${generated}/completions/pelmor.zsh" DESTINATION "${CMAKE_INSTALL_DATADIR}/zsh/site-functions"
        RENAME _pelmor)
install(FILES "${generated}/completions/pelmor.fish" DESTINATION "${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d")
install(FILES "${PELMOR_FRONTEND_DIST}/ATTRIBUTIONS.html" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
