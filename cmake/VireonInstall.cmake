# cmake --install: public headers, libvireon_core with its version links, the consumer-library
# stand-in (with its control header tarvex2/sim.h) and murmelkit in the same folder (tracing
# loads murmelkit from beside libvireon_core),
# the CMake package Vireon (targets Vireon::vireon_core and Vireon::tarvex2_genicam) and the
# pkg-config files vireon.pc and tarvex2_genicam.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VIREON_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vireon)

# Installed libraries find each other in their own folder, wherever the prefix is.
set_target_properties(vireon_core PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS vireon_core EXPORT VireonTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/vireon DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# vireon_core links the consumer library privately; the package names it so that a program's link
# finds it, and so that a program that drives the simulated world links it (Vireon::tarvex2_genicam).
# murmelkit is loaded at run time, not linked.
if(TARGET tarvex2_genicam)
  install(TARGETS tarvex2_genicam EXPORT VireonTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  # The simulated world's control header (unplug, replug, push frames), for programs that drive
  # the stand-in; it needs only its export macro.
  install(FILES ${CMAKE_SOURCE_DIR}/platform/tarvex2/include/tarvex2/sim.h
                ${CMAKE_SOURCE_DIR}/platform/tarvex2/include/tarvex2/Export.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarvex2)
endif()
if(TARGET murmelkit)
  install(TARGETS murmelkit LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

install(EXPORT VireonTargets NAMESPACE Vireon:: DESTINATION ${VIREON_CMAKE_INSTALL_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VireonConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/VireonConfig.cmake INSTALL_DESTINATION ${VIREON_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/VireonConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/VireonConfig.cmake ${CMAKE_BINARY_DIR}/package/VireonConfigVersion.cmake
  DESTINATION ${VIREON_CMAKE_INSTALL_DIR})

# The pkg-config file names its prefix relative to its own folder, so the installed tree may move.
file(RELATIVE_PATH VIREON_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" VIREON_PC_TO_PREFIX "${VIREON_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/vireon.pc.in ${CMAKE_BINARY_DIR}/package/vireon.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/vireon.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# vireon.pc names vireon_core alone: a program that calls tarvex2/sim.h itself links the stand-in too.
if(TARGET tarvex2_genicam)
  get_target_property(VIREON_TARVEX2_VERSION tarvex2_genicam VERSION)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/tarvex2_genicam.pc.in ${CMAKE_BINARY_DIR}/package/tarvex2_genicam.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/package/tarvex2_genicam.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
