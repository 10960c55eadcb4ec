# SPDX-License-Identifier: GPL-3.0-or-later
# Installation and the Debian package.
#
# cmake --install puts the programs in bin/ and the files they read at run
# time in share/kivrel/ (the built-in ROM's image, the demonstration disk,
# the disk sounds). The programs find that folder as ../share/kivrel from
# their own folder, so an installation works wherever its prefix is put
# (a staging folder, a relocated copy). Beside them go the desktop entry,
# the icon in the hicolor theme, the AppStream metainfo, the MIME types of
# disk images and snapshots, the manual pages and the package's documents.
#
# cpack -G DEB (in the build folder) makes the Debian package, for /usr,
# with its library dependencies found by dpkg-shlibdeps.
set(KIVREL_PACKAGE_MAINTAINER "Kivrel developers <kivrel@example.org>"
    CACHE STRING "The Debian package's maintainer, \"Name <address>\"")

set(kivrel_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(kivrel_generated_dir ${PROJECT_BINARY_DIR}/packaging)
set(kivrel_data_dir share/kivrel)
set(kivrel_doc_dir share/doc/kivrel)
# Folders made by the installation, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

foreach(program kivrel kivrel-headless kivrel-disk kivrel-cpm)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION bin)
    # Every symbol bound at start, then the relocated tables read-only, as
    # Debian builds its programs.
    target_link_options(${program} PRIVATE -Wl,-z,relro,-z,now)
  endif()
endforeach()

install(FILES ${KIVREL_ROM_IMAGE} DESTINATION ${kivrel_data_dir} RENAME kivrel-rom.bin)
install(FILES ${KIVREL_DEMO_IMAGE} ${KIVREL_SOUND_RESOURCES} DESTINATION ${kivrel_data_dir})

# The desktop: the entry, its icon, the software centre's description and
# the file types a double click opens in Kivrel. The entry, the AppStream
# component and the icon share one reverse-DNS name, which the program also
# gives Qt as its desktop file name (main.cpp).
set(kivrel_app_id io.github.kivrel.Kivrel)
install(FILES ${kivrel_packaging_dir}/${kivrel_app_id}.desktop DESTINATION share/applications)
install(FILES ${kivrel_packaging_dir}/${kivrel_app_id}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${kivrel_packaging_dir}/kivrel-mime.xml DESTINATION share/mime/packages
        RENAME kivrel.xml)
set(kivrel_icons ${PROJECT_SOURCE_DIR}/resources/icons/hicolor)
foreach(size 16 32 48 64 128 256)
  install(FILES ${kivrel_icons}/${size}x${size}/apps/kivrel.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${kivrel_app_id}.png)
endforeach()
install(FILES ${kivrel_icons}/scalable/apps/kivrel.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME ${kivrel_app_id}.svg)

# The manual pages with the program's version, and the package's change
# log, compressed as Debian keeps them (gzip -9n: no name, no time stamp).
set(kivrel_compressed "")
foreach(page kivrel kivrel-headless kivrel-disk kivrel-cpm)
  configure_file(${kivrel_packaging_dir}/man/${page}.1.in ${kivrel_generated_dir}/${page}.1 @ONLY)
  list(APPEND kivrel_compressed ${page}.1)
endforeach()
configure_file(${kivrel_packaging_dir}/changelog ${kivrel_generated_dir}/changelog COPYONLY)
list(APPEND kivrel_compressed changelog)
set(kivrel_gzip_outputs "")
foreach(file ${kivrel_compressed})
  add_custom_command(
    OUTPUT ${kivrel_generated_dir}/${file}.gz
    COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${kivrel_generated_dir}/${file}
            ${kivrel_generated_dir}/${file}.gz
    DEPENDS ${kivrel_generated_dir}/${file}
    VERBATIM)
  list(APPEND kivrel_gzip_outputs ${kivrel_generated_dir}/${file}.gz)
endforeach()
add_custom_target(kivrel-packaging-files ALL DEPENDS ${kivrel_gzip_outputs})
foreach(page kivrel kivrel-headless kivrel-disk kivrel-cpm)
  install(FILES ${kivrel_generated_dir}/${page}.1.gz DESTINATION share/man/man1)
endforeach()
install(FILES ${kivrel_generated_dir}/changelog.gz ${kivrel_packaging_dir}/copyright
        ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${kivrel_doc_dir})
# The programming guide with its example programs, and the built-in ROM's
# description (its call table and monitor), for people who write programs.
install(FILES ${PROJECT_SOURCE_DIR}/doc/programming.md DESTINATION ${kivrel_doc_dir})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/doc/examples DESTINATION ${kivrel_doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/rom/README.md DESTINATION ${kivrel_doc_dir} RENAME rom.md)

# Installed straight into its prefix (not into a staging folder), the
# desktop learns the new file types, entry and icons at once; a package
# leaves this to the system's triggers.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    foreach(refresh
        "update-mime-database;${CMAKE_INSTALL_PREFIX}/share/mime"
        "update-desktop-database;-q;${CMAKE_INSTALL_PREFIX}/share/applications"
        "gtk-update-icon-cache;-q;-t;${CMAKE_INSTALL_PREFIX}/share/icons/hicolor")
      list(GET refresh 0 tool)
      find_program(kivrel_refresh_${tool} ${tool})
      if(kivrel_refresh_${tool})
        execute_process(COMMAND ${refresh})
      endif()
    endforeach()
  endif()
]])

# ---- the Debian package ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kivrel developers")
set(CPACK_PACKAGE_CONTACT "${KIVREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Through DESTDIR, which tells the installation it is staged.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "emulator of the Sony SMC-777 personal computer")
set(CPACK_PACKAGE_DESCRIPTION
  "Kivrel runs software for the Sony SMC-777, an 8-bit Z80 personal computer,
from floppy disk images (raw and D88 images, also in zip and lzh archives):
the processor and memory, the text, character-pattern and graphics screens,
the keyboard with kana and romaji input, two floppy drives, the PSG and the
beeper, the kanji ROM, joysticks, a mouse and the printer port, with
snapshots, screenshots and debugging windows. Its user interface is Japanese.

Kivrel brings its own free system ROM, which boots Kivrel boot disks and
offers a machine monitor, and a demonstration disk. The machine's original
software needs the original ROM image, which is not included.

The package also holds kivrel-headless, which runs the machine without a
window for scripted checks, kivrel-disk, which makes and inspects disk
images, and kivrel-cpm, which runs CP/M programs on Kivrel's Z80.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The menus and dialogs are Japanese: a Japanese font must be there.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-japanese-gothic")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
