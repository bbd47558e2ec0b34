# Install rules and the Debian packages. Two components: "server", everything a home server
# without a desktop needs (the PC program's server build as bin/vellmora, vellmora-phone,
# vellmora-tool, the systemd units, the firewall openings, manual pages, completion), and
# "desktop", the window (the full PC program in libexec, which the server build hands over
# to), the menu entry with its icons, the start-at-log-on entry and the AppStream metainfo.
#   cmake --install build [--prefix DIR]         cmake --build build --target package
include(GNUInstallDirs)

install(TARGETS vellmora-phone vellmora-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
if(TARGET vellmora-server)
  install(TARGETS vellmora-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
  install(TARGETS vellmora RUNTIME DESTINATION ${VELLMORA_DESKTOP_PROGRAM_DIR} COMPONENT desktop)
else()
  install(TARGETS vellmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
endif()
# What scripts/run.sh builds: the three programs and, with the desktop, their icons.
add_custom_target(vellmora_programs DEPENDS vellmora vellmora-phone vellmora-tool)

if(UNIX AND NOT APPLE)
  set(VELLMORA_LINUX_DIR ${CMAKE_SOURCE_DIR}/packaging/linux)
  set(VELLMORA_GENERATED_DIR ${CMAKE_BINARY_DIR}/packaging)
  set(VELLMORA_SYSTEMD_USER_DIR lib/systemd/user CACHE STRING "Where the systemd user units go, below the prefix")

  install(FILES ${VELLMORA_LINUX_DIR}/vellmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/logo.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME vellmora.svg COMPONENT desktop)
  # Each package has its own documentation folder, with the copyright file Debian asks for.
  foreach(package vellmora vellmora-server)
    if(package STREQUAL "vellmora")
      set(component desktop)
    else()
      set(component server)
    endif()
    install(FILES ${CMAKE_SOURCE_DIR}/resources/eula.txt ${CMAKE_SOURCE_DIR}/resources/eula.en.txt
                  ${VELLMORA_LINUX_DIR}/debian/copyright
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  endforeach()
  install(FILES ${VELLMORA_LINUX_DIR}/vellmora.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME it.vellmora.Vellmora.metainfo.xml COMPONENT desktop)
  # One completion script for the three programs: bash-completion loads it by command name.
  foreach(program vellmora vellmora-phone vellmora-tool)
    install(FILES ${VELLMORA_LINUX_DIR}/completion/vellmora
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program} COMPONENT server)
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
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT server)
  install(FILES ${VELLMORA_GENERATED_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vellmora COMPONENT desktop)
  install(FILES ${VELLMORA_GENERATED_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vellmora-server COMPONENT server)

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
    install(DIRECTORY ${VELLMORA_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor COMPONENT desktop)
  endif()

  # The autostart entry and the units name the installed programs by their full path, which
  # is known only when installing (cpack installs below its own prefix).
  # Each component writes its own: a package is installed component by component.
  install(CODE "
    set(VELLMORA_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    foreach(name vellmora.service vellmora-phone.service)
      configure_file(\"${VELLMORA_LINUX_DIR}/\${name}.in\" \"${VELLMORA_GENERATED_DIR}/\${name}\" @ONLY)
    endforeach()
    configure_file(\"${VELLMORA_LINUX_DIR}/system/vellmora.service.in\" \"${VELLMORA_GENERATED_DIR}/system/vellmora.service\" @ONLY)"
    COMPONENT server)
  install(CODE "
    set(VELLMORA_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    configure_file(\"${VELLMORA_LINUX_DIR}/vellmora-autostart.desktop.in\" \"${VELLMORA_GENERATED_DIR}/vellmora-autostart.desktop\" @ONLY)"
    COMPONENT desktop)
  install(FILES ${VELLMORA_GENERATED_DIR}/vellmora.service ${VELLMORA_GENERATED_DIR}/vellmora-phone.service
                ${VELLMORA_LINUX_DIR}/vellmora-phone.timer
          DESTINATION ${VELLMORA_SYSTEMD_USER_DIR} COMPONENT server)
  # The home server: a sandboxed system service with its system user (both opt-in:
  # sudo systemctl enable --now vellmora.service), and the firewall openings for phones.
  set(VELLMORA_SYSTEMD_SYSTEM_DIR lib/systemd/system CACHE STRING "Where the systemd system unit goes, below the prefix")
  install(FILES ${VELLMORA_GENERATED_DIR}/system/vellmora.service DESTINATION ${VELLMORA_SYSTEMD_SYSTEM_DIR} COMPONENT server)
  install(FILES ${VELLMORA_LINUX_DIR}/system/vellmora.sysusers DESTINATION lib/sysusers.d RENAME vellmora.conf COMPONENT server)
  install(FILES ${VELLMORA_LINUX_DIR}/system/vellmora.firewalld.xml DESTINATION lib/firewalld/services RENAME vellmora.xml
          COMPONENT server)
  # ufw reads its application profiles only from /etc: installed there by the package (a
  # conffile), not by an install below another prefix.
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      file(INSTALL DESTINATION /etc/ufw/applications.d TYPE FILE
           FILES \"${VELLMORA_LINUX_DIR}/system/vellmora.ufw\" RENAME vellmora)
    endif()"
    COMPONENT server)
  # Copied by the settings' start at log-on into ~/.config/autostart.
  install(FILES ${VELLMORA_GENERATED_DIR}/vellmora-autostart.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/vellmora/autostart RENAME vellmora.desktop COMPONENT desktop)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vellmora")
set(CPACK_PACKAGE_CONTACT "Vellmora+ <assistenza@vellmora.it>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# One package per component; without the screens only the server's.
set(CPACK_DEB_COMPONENT_INSTALL ON)
if(TARGET vellmora-server)
  set(CPACK_COMPONENTS_ALL server desktop)
else()
  set(CPACK_COMPONENTS_ALL server)
endif()
# The runtime libraries come from dpkg-shlibdeps, package by package: the server's programs
# link no Qt Widgets, Gui or X11. Qt's plug-ins (xcb, the SVG icon engine, the OpenSSL
# backend) ship in the packages of the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME vellmora-server)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "Back up Android phones to this computer over the home Wi-Fi (server)
The PC program without its window (vellmora --headless) receives the
phones' scheduled backups over HTTPS, as a user or a system service;
vellmora-phone backs up this computer to such a PC; vellmora-tool reads
the backups (WhatsApp chats, protected chat files) and administers the
PC from the command line. Needs no desktop: no Qt Widgets, no X11.")
# The package was one before the window had a package of its own: the server's files then
# belonged to "vellmora".
set(CPACK_DEBIAN_SERVER_PACKAGE_REPLACES "vellmora (<< ${PROJECT_VERSION})")
set(CPACK_DEBIAN_SERVER_PACKAGE_BREAKS "vellmora (<< ${PROJECT_VERSION})")
# Installed with DESTDIR, so that the package's files below /etc keep their absolute path;
# the prefix is then CPACK_INSTALL_PREFIX.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${VELLMORA_LINUX_DIR}/debian/conffiles ${VELLMORA_LINUX_DIR}/debian/postinst)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME vellmora)
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "Back up Android phones to this computer over the home Wi-Fi
The desktop program: the window and notification-area icon of the PC that
receives the phones' backups, the WhatsApp chat reader, the protected
chat exports with their SHA-256 report, the duplicate finder, quick send
to the phone and restore. The programs themselves come with
vellmora-server.")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "vellmora-server (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION utils)
# The remembered WhatsApp key lives in the desktop's secret service through qtkeychain (a
# dependency dpkg-shlibdeps finds); a keyring is only recommended: without one the key is
# simply not remembered. Qt's own translations give its dialogs and text-field menus in the
# chosen language (else English).
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "gnome-keyring, qt6-translations-l10n")

set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
