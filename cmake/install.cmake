# What `cmake --install` puts below the prefix, and the Debian package cpack makes of it:
#   bin/zolk, bin/zolktool, lib/zolk/video/zolk-video.so (the video encoders zolktool loads to record)
#   share/man/man6/zolk.6.gz, share/man/man1/zolktool.1.gz
#   share/applications/zolk.desktop, share/icons/hicolor/NxN/apps/zolk.png (zolktool icon)
#   share/zolk/demo/ (zolktool demo: the pack and ZOLKVAR.DAT),
#   share/doc/zolk/README.md, LICENSE, copyright (Debian's machine-readable form),
#   changelog.Debian.gz, and share/doc/zolk/docs/: the authoring guide and the README's
#   pictures, which it links
include(GNUInstallDirs)

install(TARGETS zolktool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# zolktool finds the module at ../lib/zolk/video from its own folder, as in the build folder.
install(TARGETS zolk-video LIBRARY DESTINATION lib/zolk/video)
if(TARGET zolk)
  install(TARGETS zolk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(ZOLK_VERSION ${ZOLK_VERSION_TEXT})
# Manual pages compressed as Debian keeps them (gzip -9n: no name or time stamp inside).
foreach(page zolk.6 zolktool.1)
  configure_file(dist/${page} ${CMAKE_BINARY_DIR}/dist/${page} @ONLY)
  execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/dist/${page} OUTPUT_FILE ${CMAKE_BINARY_DIR}/dist/${page}.gz
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/dist/zolk.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_BINARY_DIR}/dist/zolktool.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE dist/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The docs the README links to, laid out as in the source tree so its links resolve.
install(FILES docs/authoring.md docs/web.md docs/performance.md docs/intro.png docs/sunrise.png docs/title.png
        docs/credits.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES bench/graphics.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/bench)
# The package's changelog, compressed as Debian keeps it (the version and maintainer below).
set(ZOLK_MAINTAINER "zolk developers <zolk-developers@users.noreply.github.com>")
set(ZOLK_DEB_RELEASE 1)
set(ZOLK_DEB_VERSION ${PROJECT_VERSION}-${ZOLK_DEB_RELEASE})
configure_file(dist/changelog.Debian.in ${CMAKE_BINARY_DIR}/dist/changelog.Debian @ONLY)
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/dist/changelog.Debian
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/dist/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_BINARY_DIR}/dist/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The icon and the demo set are made by zolktool at build time.
set(zolk_icon_dir ${CMAKE_BINARY_DIR}/dist/icons)
set(zolk_icons "")
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND zolk_icons ${zolk_icon_dir}/${size}x${size}/apps/zolk.png)
endforeach()
add_custom_command(OUTPUT ${zolk_icons}
                   COMMAND zolktool icon ${zolk_icon_dir} > /dev/null
                   DEPENDS zolktool COMMENT "Drawing the icon")
set(zolk_demo_dir ${CMAKE_BINARY_DIR}/dist/demo)
add_custom_command(OUTPUT ${zolk_demo_dir}/zolkdata.PC ${zolk_demo_dir}/ZOLKVAR.DAT
                   COMMAND ${CMAKE_COMMAND} -E rm -rf ${zolk_demo_dir}
                   COMMAND zolktool demo ${zolk_demo_dir} > /dev/null
                   DEPENDS zolktool COMMENT "Writing the demo set for the installation")
add_custom_target(zolk_dist ALL DEPENDS ${zolk_icons} ${zolk_demo_dir}/zolkdata.PC)
install(DIRECTORY ${zolk_icon_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${zolk_demo_dir}/zolkdata.PC ${zolk_demo_dir}/ZOLKVAR.DAT
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zolk/demo)

# The desktop entry starts zolk in the installed demo set; its folder is known only when
# installing (cpack installs under its own prefix).
install(CODE "
  set(ZOLK_DEMO_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zolk/demo\")
  configure_file(\"${CMAKE_SOURCE_DIR}/dist/zolk.desktop.in\"
                 \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/zolk.desktop\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/zolk.desktop\")
")

# cpack -G DEB: zolk_VERSION-1_ARCH.deb, its dependencies found by dpkg-shlibdeps. The
# programs live in /usr/bin (zolktool is a tool, not a game), so the section is misc, not games.
set(CPACK_PACKAGE_NAME zolk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZOLK_DEB_RELEASE})
set(CPACK_PACKAGE_VENDOR "zolk developers")
set(CPACK_PACKAGE_CONTACT "${ZOLK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "title sequence of an early-1990s DOS game, re-created")
# Lines of at most 80 characters, as Debian's policy asks; cpack indents each by one space.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "The VGA intro with palette-animated animations, speech and FM music, the"
       "interactive title screen and the credits, running on a virtual PC of its own"
       "in an SDL2 window (zolk), with authoring tools, a headless runner (zolktool)"
       "and a demo media set of its own.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
