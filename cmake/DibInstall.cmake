# Install rules and the packages other projects find the library with:
#   find_package(DibModule 0.2 REQUIRED)  ->  DibModule::DibModule (and, off Windows, DibModule::softgdi)
#   pkg-config dibmodule
# Layout (GNUInstallDirs): the libraries in lib/ (the DLL in bin/, its import library in lib/), DibModule's
# headers in include/DibModule/, softgdi's in include/softgdi/, dibtool in bin/.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(DIB_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/DibModule)
set(DIB_INSTALL_HEADERS ${CMAKE_INSTALL_INCLUDEDIR}/DibModule)

# Consumers write #include <DibModule.h> (and <softgdi/windows.h> off Windows); the headers reach them as
# system headers, since the include folders of an imported target are.
target_include_directories(DibModule INTERFACE $<INSTALL_INTERFACE:${DIB_INSTALL_HEADERS}>
                                               $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set(dib_installed_targets DibModule)
if(TARGET softgdi)
  target_include_directories(softgdi INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  list(APPEND dib_installed_targets softgdi)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/softgdi/include/softgdi DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
          COMPONENT Development FILES_MATCHING PATTERN "*.h")
endif()

# Installed programs and libraries find the libraries beside them (lib/), wherever the prefix is moved.
if(NOT WIN32 AND NOT APPLE)
  file(RELATIVE_PATH dib_bin_to_lib ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
       ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(DibModule PROPERTIES INSTALL_RPATH "$ORIGIN")
  if(TARGET dibtool)
    set_target_properties(dibtool PROPERTIES INSTALL_RPATH "$ORIGIN/${dib_bin_to_lib}")
  endif()
endif()

install(TARGETS ${dib_installed_targets} EXPORT DibModuleTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/DibModule/include/DibModule.h ${PROJECT_SOURCE_DIR}/DibModule/include/DibModuleC.h
              ${PROJECT_SOURCE_DIR}/DibModule/include/DibPlatform.h ${DIB_GENERATED_INCLUDE}/DibModuleVersion.h
        DESTINATION ${DIB_INSTALL_HEADERS} COMPONENT Development)
if(WIN32)
  # For toolchains that make their own import library from it (MSVC: lib /def:DibModule.def): the C names.
  install(FILES ${PROJECT_SOURCE_DIR}/DibModule/capi/DibModule.def DESTINATION ${CMAKE_INSTALL_LIBDIR}
          COMPONENT Development)
endif()
if(TARGET dibtool)
  install(TARGETS dibtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
endif()

install(EXPORT DibModuleTargets NAMESPACE DibModule:: DESTINATION ${DIB_INSTALL_CMAKEDIR} COMPONENT Development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/DibModuleConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/DibModuleConfig.cmake INSTALL_DESTINATION ${DIB_INSTALL_CMAKEDIR})
# Until 1.0 a minor version may break callers: 0.2 is satisfied by 0.2.x only.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(dib_compatibility SameMinorVersion)
else()
  set(dib_compatibility SameMajorVersion)
endif()
write_basic_package_version_file(${PROJECT_BINARY_DIR}/DibModuleConfigVersion.cmake
                                 COMPATIBILITY ${dib_compatibility})
install(FILES ${PROJECT_BINARY_DIR}/DibModuleConfig.cmake ${PROJECT_BINARY_DIR}/DibModuleConfigVersion.cmake
        DESTINATION ${DIB_INSTALL_CMAKEDIR} COMPONENT Development)

# pkg-config: paths relative to the .pc file, so the installed tree can be moved.
file(RELATIVE_PATH dib_pc_to_prefix ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" dib_pc_to_prefix "${dib_pc_to_prefix}")
if(WIN32)
  set(DIB_PC_LIBS "-lDibModule")
  set(DIB_PC_LIBS_PRIVATE "-lgdi32 -luser32 -lmsimg32 -lkernel32")
else()
  # The program calls softgdi directly too (GetDC, CreateFontW, ...), as a Windows program calls gdi32.
  set(DIB_PC_LIBS "-lDibModule -lsoftgdi")
  # libdeflate (the PNG codec's) is private to the shared library: only a static link would need it. Named
  # as a library rather than a required package, so that the file works where libdeflate has no .pc file.
  set(DIB_PC_LIBS_PRIVATE "-ldeflate")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/DibModule.pc.in ${PROJECT_BINARY_DIR}/dibmodule.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dibmodule.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT Development)
