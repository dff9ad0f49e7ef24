# Installation and packages.
#
# Everything the program looks for beside itself (the updaters "Relaynor2" and "Relaynor", the
# change log) lives with the programs in one program folder, lib/corvanta; bin/ holds links to
# the programs, share/ the desktop entry, the MIME type of .cvd files and the icon.
#   cmake --install build --prefix DIR     installs into DIR
#   cd build && cpack -G TGZ               a portable folder (Relaynor can update it in place)
#   cd build && cpack -G DEB               a Debian package installing under /usr
include(GNUInstallDirs)

set(CORVANTA_PROGRAM_DIR lib/corvanta)

install(TARGETS corvanta corvanta-cli quadrelite-sim RUNTIME DESTINATION ${CORVANTA_PROGRAM_DIR})
# The current updater carries the name the update launch looks for. Installed as a target (so
# that packages strip it like the others), then renamed.
install(TARGETS relaynor RUNTIME DESTINATION ${CORVANTA_PROGRAM_DIR})
install(CODE "
  set(program_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CORVANTA_PROGRAM_DIR}\")
  file(RENAME \"\${program_dir}/relaynor${CMAKE_EXECUTABLE_SUFFIX}\" \"\${program_dir}/Relaynor2${CMAKE_EXECUTABLE_SUFFIX}\")
  message(STATUS \"Renamed: \${program_dir}/Relaynor2${CMAKE_EXECUTABLE_SUFFIX}\")")
install(FILES resources/change_log.txt DESTINATION ${CORVANTA_PROGRAM_DIR})

# bin/ links into the program folder, so that the programs find their folder's files. Windows
# has no such links; its programs are started from the program folder itself.
if(NOT WIN32)
  set(link_dir ${CMAKE_BINARY_DIR}/install-links)
  file(MAKE_DIRECTORY ${link_dir})
  foreach(program corvanta corvanta-cli quadrelite-sim)
    file(CREATE_LINK ../${CORVANTA_PROGRAM_DIR}/${program} ${link_dir}/${program} SYMBOLIC)
    install(FILES ${link_dir}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
  endforeach()
endif()

install(FILES resources/corvanta.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/corvanta-cvd.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES resources/corvanta.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The PNG icons are rendered from corvanta.svg and kept in the tree (rsvg-convert -w N -h N), so
# that building needs no SVG renderer; render them again when the drawing changes.
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES resources/icons/${size}x${size}/corvanta.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES resources/com.stelvora.corvanta.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Unix documentation: the licence terms, the Debian changelog of the release, the manual pages
# (compressed as Debian wants them, without time stamps) and the shell completion.
set(CORVANTA_DEB_REVISION 1)
set(CORVANTA_MAINTAINER "Stelvora <support@stelvora.com>")
if(NOT WIN32)
  find_program(GZIP_PROGRAM gzip REQUIRED)
  set(doc_dir ${CMAKE_BINARY_DIR}/package-doc)
  set(debian_changelog ${doc_dir}/changelog.Debian)
  add_custom_command(
    OUTPUT ${debian_changelog}.gz
    COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DVERSION=${PROJECT_VERSION}
            -DREVISION=${CORVANTA_DEB_REVISION} "-DMAINTAINER=${CORVANTA_MAINTAINER}" -DOUTPUT=${debian_changelog}
            -P ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
    COMMAND ${GZIP_PROGRAM} -9nf ${debian_changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
    COMMENT "Writing the Debian changelog"
    VERBATIM)
  set(package_docs ${debian_changelog}.gz)
  foreach(page corvanta corvanta-cli quadrelite-sim Relaynor2)
    add_custom_command(
      OUTPUT ${doc_dir}/${page}.1.gz
      COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/resources/man/${page}.1 > ${doc_dir}/${page}.1.gz
      DEPENDS ${PROJECT_SOURCE_DIR}/resources/man/${page}.1
      VERBATIM)
    list(APPEND package_docs ${doc_dir}/${page}.1.gz)
    install(FILES ${doc_dir}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  add_custom_target(package_docs ALL DEPENDS ${package_docs})
  install(FILES resources/debian/copyright ${debian_changelog}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvanta)
  install(FILES resources/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME corvanta)
  install(FILES resources/bash-completion/corvanta-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

set(CPACK_PACKAGE_NAME corvanta)
set(CPACK_PACKAGE_VENDOR Stelvora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Companion software for the Quadrelite handheld traffic counter")
# Lines of at most 80 characters, as the package's extended description wants them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Downloads turning-movement counts from Quadrelite units, saves them as study\n"
    "data files and turns them into reports and exports. Includes the command-line\n"
    "tool corvanta-cli, the virtual unit quadrelite-sim and the updater Relaynor.")
set(CPACK_PACKAGE_CONTACT "${CORVANTA_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "TGZ;DEB")

# Library dependencies come from dpkg-shlibdeps. The Qt plugins are loaded at run time, so no
# library names them: the SQL drivers of the count library (QSQLITE, QPSQL), the SVG icon engine
# of the windows' icon, and the platform plugins (xcb, offscreen) with the printing and TLS
# plugins, which libqt6gui6, libqt6printsupport6 and libqt6network6 carry. scripts/check-package
# checks that every one of them comes from a package named here or found by dpkg-shlibdeps.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CORVANTA_DEB_REVISION})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, libqt6svg6, libqt6gui6")
# Wayland sessions take the wayland platform plugin when it is there, else xcb through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, shared-mime-info, hicolor-icon-theme, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://stelvora.com/corvanta")

include(CPack)
