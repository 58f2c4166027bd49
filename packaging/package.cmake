# The Debian package: the installed tree (program, desktop entry, icon, AppStream
# metadata from app/), the manual page, the copyright file and the changelog, packed by
# CPack's DEB generator. tools/package.sh runs it.
include(GNUInstallDirs)

# Read-only relocations and immediate binding, as Debian builds its programs.
target_link_options(tavolin PRIVATE "LINKER:-z,relro,-z,now")

# Debian wants the manual page and the changelog compressed, without a timestamp.
set(TAVOLIN_PACKAGING_OUT "${CMAKE_BINARY_DIR}/packaging")
foreach(doc tavolin.1 changelog)
  add_custom_command(
    OUTPUT "${TAVOLIN_PACKAGING_OUT}/${doc}.gz"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${TAVOLIN_PACKAGING_OUT}"
    COMMAND gzip -9 -n -c "${CMAKE_CURRENT_LIST_DIR}/${doc}" > "${TAVOLIN_PACKAGING_OUT}/${doc}.gz"
    DEPENDS "${CMAKE_CURRENT_LIST_DIR}/${doc}"
    VERBATIM)
endforeach()
add_custom_target(tavolin_docs ALL
  DEPENDS "${TAVOLIN_PACKAGING_OUT}/tavolin.1.gz" "${TAVOLIN_PACKAGING_OUT}/changelog.gz")
install(FILES "${TAVOLIN_PACKAGING_OUT}/tavolin.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/copyright" "${TAVOLIN_PACKAGING_OUT}/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavolin)

# Packing installs what is built; it never builds (the tests pack their own build).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavolin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # tavolin_VERSION_amd64.deb
set(CPACK_PACKAGE_CONTACT "The Tavolin developers <packages@tavolin.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tavolin.org")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tabbed plain-text editor")
set(CPACK_PACKAGE_DESCRIPTION
  "Tavolin opens, edits and saves plain-text files in the tabs of one window. It
decides each file's encoding when it opens it, keeps every line's own line
ending, and re-reads or saves a file in UTF-8, UTF-16, UTF-32 or one of 39 code
pages. An unedited file saves back byte for byte; a save never leaves a file
half written and keeps its owner, mode, ACLs and links. Unsaved work is
journaled and restored after a crash.")
# The libraries the program links come from the binary, through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see, because it is loaded at run time or compiled in:
set(TAVOLIN_EXTRA_DEPENDS
  # private Qt API (QtGui's Wayland platform interface) is tied to this exact Qt build
  "qt6-base-abi (= ${Qt6Core_VERSION})"
  # the Wayland platform plugin, so that the program runs natively on Wayland sessions
  "qt6-wayland"
  # the monospace font the editor falls back to for its text
  "fonts-dejavu-core")
list(JOIN TAVOLIN_EXTRA_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The platform theme that gives the window GTK desktops' palette, dialogs and fonts;
# other desktops bring their own, so it is recommended rather than required.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-gtk-platformtheme")
include(CPack)
