# packaging.cmake - what `cmake --install` puts under the prefix, and how others build on it:
#   lib/      libqzwutil.so, libwin16.so, each a link to its versioned file: the SONAME
#             carries the major and minor version (libqzwutil.so.0.1), since a program
#             built against one minor version is not promised to run with another
#   include/  qzwutil.h, win16/*.h but win16/testing.h (the hooks of the project's own
#             tests and tools, which are no interface for other programs)
#   bin/      qzw, with the compiled resource libraries (QZWDEU.DLL, ...) beside it, where
#             `qzw world init` takes them from
#   lib/qzw/  qzw_live_window.so, the tool's live window (loaded by `qzw about --window`)
#   share/man/man1/qzw.1, share/bash-completion/completions/qzw  (installed beside the
#             tool's rules in CMakeLists.txt, where the build writes them)
#   lib/cmake/qzwutil/  the package for find_package(qzwutil): imported targets
#             qzwutil::qzwutil (the library; it brings qzwutil::win16) and qzwutil::win16
#   lib/pkgconfig/qzwutil.pc
# Both package files find the prefix from where they lie, so the tree can be moved.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QZW_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qzwutil)

# The libraries find each other beside themselves, in the build tree as installed; the tool
# holds what it needs of the project and has no search path at all. Built with the install
# path, nothing is rewritten at install time, so no search path carries the padding that
# rewriting needs: an empty entry there would search the working directory.
set_target_properties(qzwutil win16 PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
target_compile_features(win16 PUBLIC cxx_std_20)

install(TARGETS win16 qzwutil EXPORT qzwutilTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/qzwutil.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/win16/include/win16 DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h" PATTERN "testing.h" EXCLUDE)
install(TARGETS qzw RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS qzw_live_window LIBRARY DESTINATION ${QZW_PLUGIN_INSTALL_DIR})
install(FILES ${QZW_LANG_LIBRARIES} DESTINATION ${CMAKE_INSTALL_BINDIR})

install(EXPORT qzwutilTargets NAMESPACE qzwutil:: DESTINATION ${QZW_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/qzwutilConfig.cmake.in
  ${CMAKE_BINARY_DIR}/qzwutilConfig.cmake INSTALL_DESTINATION ${QZW_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/qzwutilConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/qzwutilConfig.cmake
  ${CMAKE_BINARY_DIR}/qzwutilConfigVersion.cmake DESTINATION ${QZW_CMAKE_DIR})

file(RELATIVE_PATH qzw_pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" qzw_pc_to_prefix "${qzw_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/qzwutil.pc.in ${CMAKE_BINARY_DIR}/qzwutil.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/qzwutil.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The test: install into a temporary prefix, build the consumer there both ways, run it.
# The consumer is built with the flags the libraries were (a sanitizer's among them).
if(QZW_TESTS)
  add_test(NAME install_consumer
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/consumer/install_test.sh ${CMAKE_BINARY_DIR}
            ${CMAKE_CXX_COMPILER} ${CMAKE_C_COMPILER} ${PROJECT_VERSION}
            "${CMAKE_CXX_FLAGS} $<IF:$<BOOL:${QZW_SANITIZE}>,-fsanitize=address$<COMMA>undefined,>")
  set_tests_properties(install_consumer PROPERTIES TIMEOUT 120)
endif()
