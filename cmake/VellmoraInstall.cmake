# Install rules and the Debian package: the three programs, the menu entry with its icons,
# the start-at-log-on entry and the systemd user units for the headless uses.
#   cmake --install build [--prefix DIR]         cmake --build build --target package
include(GNUInstallDirs)

install(TARGETS vellmora vellmora-phone vellmora-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# What scripts/run.sh builds: the three programs and, with the desktop, their icons.
add_custom_target(vellmora_programs DEPENDS vellmora vellmora-phone vellmora-tool)

if(UNIX AND NOT APPLE)
  set(VELLMORA_LINUX_DIR ${CMAKE_SOURCE_DIR}/packaging/linux)
  set(VELLMORA_GENERATED_DIR ${CMAKE_BINARY_DIR}/packaging)
  set(VELLMORA_SYSTEMD_USER_DIR lib/systemd/user CACHE STRING "Where the systemd user units go, below the prefix")

  install(FILES ${VELLMORA_LINUX_DIR}/vellmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/logo.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME vellmora.svg)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/eula.txt ${CMAKE_SOURCE_DIR}/resources/eula.en.txt
                ${VELLMORA_LINUX_DIR}/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vellmora)
  install(FILES ${VELLMORA_LINUX_DIR}/vellmora.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME it.vellmora.Vellmora.metainfo.xml)
  # One completion script for the three programs: bash-completion loads it by command name.
  foreach(program vellmora vellmora-phone vellmora-tool)
    install(FILES ${VELLMORA_LINUX_DIR}/completion/vellmora
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
  endforeach()

  # The changelog (changelog.gz: the package is native) and the manual pages, compressed as
  # Debian wants them (gzip -9n: no name or time inside, so that the package is reproducible).
  add_custom_command(OUTPUT ${VELLMORA_GENERATED_DIR}/changelog.gz
    COMMAND gzip -9nc ${VELLMORA_LINUX_DIR}/debian/changelog > ${VELLMORA_GENERATED_DIR}/changelog.gz
    DEPENDS ${VELLMORA_LINUX_DIR}/debian/changelog VERBATIM)
  set(man_pages "")
  set(VELLMORA_MAN_SUMMARY_vellmora "back up Android phones to this computer over the home Wi-Fi")
  set(VELLMORA_MAN_SUMMARY_vellmora-phone "back up this computer to a Vellmora+ PC, as a phone does")
  set(VELLMORA_MAN_SUMMARY_vellmora-tool "read and check Vellmora+ backups, administer a headless PC")
  foreach(program vellmora vellmora-phone vellmora-tool)
    set(page ${VELLMORA_GENERATED_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
              "-DSUMMARY=${VELLMORA_MAN_SUMMARY_${program}}" -DVERSION=${PROJECT_VERSION} -DDATE=2027-01-04
              -DOUT=${page} -P ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake
      COMMAND gzip -9nf ${page}
      DEPENDS ${program} ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake
      COMMENT "Writing the manual page of ${program}" VERBATIM)
    list(APPEND man_pages ${page}.gz)
  endforeach()
  add_custom_target(vellmora_docs ALL DEPENDS ${man_pages} ${VELLMORA_GENERATED_DIR}/changelog.gz)
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${VELLMORA_GENERATED_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vellmora)

  # The hicolor PNG sizes, rendered from the SVG logo during the build.
  if(VELLMORA_BUILD_UI)
    set(VELLMORA_ICON_SIZES 16 24 32 48 64 128 256)
    set(VELLMORA_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
    add_executable(vellmora-iconrender ${VELLMORA_LINUX_DIR}/iconrender.cpp)
    target_link_libraries(vellmora-iconrender PRIVATE vellmora_settings Qt6::Gui Qt6::Svg)
    set(icon_files "")
    foreach(size IN LISTS VELLMORA_ICON_SIZES)
      list(APPEND icon_files ${VELLMORA_ICON_DIR}/${size}x${size}/apps/vellmora.png)
    endforeach()
    add_custom_command(OUTPUT ${icon_files}
      COMMAND vellmora-iconrender ${CMAKE_SOURCE_DIR}/resources/logo.svg ${VELLMORA_ICON_DIR} ${VELLMORA_ICON_SIZES}
      DEPENDS vellmora-iconrender ${CMAKE_SOURCE_DIR}/resources/logo.svg
      COMMENT "Rendering the hicolor icons")
    add_custom_target(vellmora_icons ALL DEPENDS ${icon_files})
    add_dependencies(vellmora_programs vellmora_icons)
    install(DIRECTORY ${VELLMORA_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  endif()

  # The autostart entry and the units name the installed programs by their full path, which
  # is known only when installing (cpack installs below its own prefix).
  install(CODE "
    set(VELLMORA_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    foreach(name vellmora.service vellmora-phone.service vellmora-autostart.desktop)
      configure_file(\"${VELLMORA_LINUX_DIR}/\${name}.in\" \"${VELLMORA_GENERATED_DIR}/\${name}\" @ONLY)
    endforeach()
    configure_file(\"${VELLMORA_LINUX_DIR}/system/vellmora.service.in\" \"${VELLMORA_GENERATED_DIR}/system/vellmora.service\" @ONLY)")
  install(FILES ${VELLMORA_GENERATED_DIR}/vellmora.service ${VELLMORA_GENERATED_DIR}/vellmora-phone.service
                ${VELLMORA_LINUX_DIR}/vellmora-phone.timer
          DESTINATION ${VELLMORA_SYSTEMD_USER_DIR})
  # The home server: a sandboxed system service with its system user (both opt-in:
  # sudo systemctl enable --now vellmora.service), and the firewall openings for phones.
  set(VELLMORA_SYSTEMD_SYSTEM_DIR lib/systemd/system CACHE STRING "Where the systemd system unit goes, below the prefix")
  install(FILES ${VELLMORA_GENERATED_DIR}/system/vellmora.service DESTINATION ${VELLMORA_SYSTEMD_SYSTEM_DIR})
  install(FILES ${VELLMORA_LINUX_DIR}/system/vellmora.sysusers DESTINATION lib/sysusers.d RENAME vellmora.conf)
  install(FILES ${VELLMORA_LINUX_DIR}/system/vellmora.firewalld.xml DESTINATION lib/firewalld/services RENAME vellmora.xml)
  # ufw reads its application profiles only from /etc: installed there by the package (a
  # conffile), not by an install below another prefix.
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      file(INSTALL DESTINATION /etc/ufw/applications.d TYPE FILE
           FILES \"${VELLMORA_LINUX_DIR}/system/vellmora.ufw\" RENAME vellmora)
    endif()")
  # Copied by the settings' start at log-on into ~/.config/autostart.
  install(FILES ${VELLMORA_GENERATED_DIR}/vellmora-autostart.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/vellmora/autostart RENAME vellmora.desktop)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vellmora")
set(CPACK_PACKAGE_CONTACT "Vellmora+ <assistenza@vellmora.it>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Back up Android phones to this computer over the home Wi-Fi")
# The extended description only: CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The PC program (vellmora, also headless) receives the phones' scheduled
backups over HTTPS; vellmora-phone backs up this computer to such a PC;
vellmora-tool reads the backups (WhatsApp chats, protected chat files) and
administers a PC without a window from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The runtime libraries come from dpkg-shlibdeps. Qt's plug-ins (xcb, the SVG icon engine,
# the OpenSSL backend) ship in the packages of the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The remembered WhatsApp key lives in the desktop's secret service through qtkeychain (a
# dependency dpkg-shlibdeps finds); a keyring is only recommended: without one the key is
# simply not remembered. Qt's own translations give its dialogs and text-field menus in the
# chosen language (else English).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, qt6-translations-l10n")
# Installed with DESTDIR, so that the package's files below /etc keep their absolute path;
# the prefix is then CPACK_INSTALL_PREFIX.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${VELLMORA_LINUX_DIR}/debian/conffiles ${VELLMORA_LINUX_DIR}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
