# What "cmake --install" puts where. Both programs live in one directory, the
# program directory, where the service also reads its configuration file and
# writes its printouts and event logs.
if(WIN32)
  # Windows: one folder to unpack anywhere, made by "cpack" as
  # OrvelServer-<version>-win64.zip, with the sample configuration and a
  # short guide.
  install(TARGETS OrvelServerService OrvelServerJobs RUNTIME DESTINATION .)
  if(TARGET OrvelServerServiceManager)
    install(TARGETS OrvelServerServiceManager RUNTIME DESTINATION .)
  endif()
  install(FILES packaging/windows/OrvelServerService.ini packaging/windows/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "OrvelServer-${PROJECT_VERSION}-win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
  return()
endif()

# Being written at run time, the program directory lies
# below /var/lib for the prefix /usr (below <prefix>/var, or /var/opt/...
# for a prefix in /opt, as GNUInstallDirs chooses).
include(GNUInstallDirs)
set(ORVEL_PROGRAM_DIR "${CMAKE_INSTALL_FULL_LOCALSTATEDIR}/lib/orvel-server" CACHE PATH
  "Directory of both programs and of the service's files")
# The Debian package installs the system's unit of the service; otherwise
# the service registers itself with -INSTALL.
set(ORVEL_SYSTEMD_UNIT_DIR "" CACHE PATH "Directory to install the service's systemd unit to (empty: none)")

install(TARGETS OrvelServerService OrvelServerJobs RUNTIME DESTINATION ${ORVEL_PROGRAM_DIR})

if(TARGET OrvelServerServiceManager)
  install(TARGETS OrvelServerServiceManager RUNTIME DESTINATION ${ORVEL_PROGRAM_DIR})
  configure_file(manager/qt/OrvelServerServiceManager.desktop.in OrvelServerServiceManager.desktop @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/OrvelServerServiceManager.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES manager/qt/OrvelServerServiceManager.xpm DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps)
endif()

if(ORVEL_SYSTEMD_UNIT_DIR)
  # The same text that -INSTALL writes, for the installed program.
  add_custom_command(OUTPUT OrvelTCPServer.service
    COMMAND orvel_systemd_unit ${ORVEL_PROGRAM_DIR}/OrvelServerService > OrvelTCPServer.service
    DEPENDS orvel_systemd_unit)
  add_custom_target(orvel_systemd_unit_file ALL DEPENDS OrvelTCPServer.service)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/OrvelTCPServer.service DESTINATION ${ORVEL_SYSTEMD_UNIT_DIR})
endif()
