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

set(CPACK_PACKAGE_NAME corvanta)
set(CPACK_PACKAGE_VENDOR Stelvora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Companion software for the Quadrelite handheld traffic counter")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Downloads turning-movement counts from Quadrelite units, saves them as study data files and "
    "turns them into reports and exports. Includes the command-line tool corvanta-cli, the "
    "virtual unit quadrelite-sim and the updater Relaynor.")
set(CPACK_PACKAGE_CONTACT "Stelvora <support@stelvora.com>")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "TGZ;DEB")

# Library dependencies come from dpkg-shlibdeps; Qt's platform plugins are loaded at run time,
# so no library names them.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, shared-mime-info, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://stelvora.com/corvanta")

include(CPack)
