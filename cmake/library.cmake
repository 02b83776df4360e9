# libbarpic: the core, the platform adapters and the option table compiled a second time,
# position-independent and with only the barpic_* functions of include/barpic.h visible, as
# libbarpic.so.0 (barpic.dll on Windows) and libbarpic.a. The command line keeps its own copies:
# position-independent code would cost the static barpic time at every start.
include(GNUInstallDirs)
add_library(barpic_lib_objects OBJECT src/lib/barpic.cpp src/cli/command_line.cpp
  ${barpic_core_sources} ${barpic_platform_sources})
set_target_properties(barpic_lib_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_compile_definitions(barpic_lib_objects PRIVATE BARPIC_BUILDING
  BARPIC_VERSION="${PROJECT_VERSION}")
target_include_directories(barpic_lib_objects PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> PRIVATE src
  ${CMAKE_CURRENT_BINARY_DIR}/generated)
if(WIN32)
  target_compile_definitions(barpic_lib_objects PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
  set(barpic_lib_libraries ${barpic_platform_libraries})
else()
  set(barpic_lib_libraries PNG::PNG ${barpic_platform_libraries})
endif()
target_link_libraries(barpic_lib_objects PRIVATE ${barpic_lib_libraries})

add_library(barpic_shared SHARED $<TARGET_OBJECTS:barpic_lib_objects>)
target_include_directories(barpic_shared INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(barpic_shared PRIVATE ${barpic_lib_libraries})
set_target_properties(barpic_shared PROPERTIES OUTPUT_NAME barpic EXPORT_NAME barpic
  VERSION ${PROJECT_VERSION} SOVERSION 0)
if(WIN32)
  # barpic.dll with the import library barpic.lib beside it, for programs that link it, and
  # no DLL of its own to carry: the C++ runtime is inside.
  set_target_properties(barpic_shared PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX .lib)
  install(TARGETS barpic_shared RUNTIME DESTINATION . ARCHIVE DESTINATION lib)
  install(FILES include/barpic.h DESTINATION include)
  install(FILES examples/dll/label.c DESTINATION examples/dll)
else()
  # Only barpic_* leave the library, whatever the C++ code or the static archives hold; every
  # symbol it needs is named by a library it links, and only those it uses are linked.
  target_link_options(barpic_shared PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/src/lib/barpic.map -Wl,--no-undefined
    -Wl,--as-needed)
  set_property(TARGET barpic_shared APPEND PROPERTY LINK_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/lib/barpic.map)

  add_library(barpic_static STATIC $<TARGET_OBJECTS:barpic_lib_objects>)
  set_target_properties(barpic_static PROPERTIES OUTPUT_NAME barpic)
  target_include_directories(barpic_static INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
  target_link_libraries(barpic_static INTERFACE ${barpic_lib_libraries})
endif()

# The library's files go in the multiarch folder where the system has one (Debian's
# lib/x86_64-linux-gnu, which the linker, the loader and pkg-config search under /usr and
# /usr/local alike), so that libraries of two architectures can stand side by side.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(BARPIC_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(BARPIC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
endif()
if(NOT WIN32)
  # The shared library is libbarpic0's; the header, the static library, the link, pkg-config's
  # and CMake's files and the man page are libbarpic-dev's.
  install(TARGETS barpic_shared EXPORT barpic-targets
    LIBRARY DESTINATION ${BARPIC_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(TARGETS barpic_static ARCHIVE DESTINATION ${BARPIC_LIBDIR}
    COMPONENT development)
  # Without its debugging information, as Debian's dh_strip leaves a static library (the same
  # options: --strip-debug keeps the symbols that linking needs, the compiler's .comment and
  # .note go): for the package and for `cmake --install --strip`.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP OR CMAKE_INSTALL_COMPONENT STREQUAL \"development\")
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment
        --remove-section=.note --enable-deterministic-archives
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${BARPIC_LIBDIR}/libbarpic.a\"
        RESULT_VARIABLE stripped)
      if(NOT stripped EQUAL 0)
        message(FATAL_ERROR \"strip --strip-debug libbarpic.a failed\")
      endif()
    endif()" COMPONENT development)
  install(FILES include/barpic.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
  install(EXPORT barpic-targets NAMESPACE barpic::
    DESTINATION ${BARPIC_LIBDIR}/cmake/barpic COMPONENT development)
  include(CMakePackageConfigHelpers)
  configure_file(cmake/barpicConfig.cmake.in barpicConfig.cmake COPYONLY)
  write_basic_package_version_file(barpicConfigVersion.cmake COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/barpicConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/barpicConfigVersion.cmake
    DESTINATION ${BARPIC_LIBDIR}/cmake/barpic COMPONENT development)

  # barpic.pc names the prefix it is installed under, which is known only then
  # (cmake --install --prefix, or the package's /usr).
  set(pc_template ${PROJECT_SOURCE_DIR}/cmake/barpic.pc.in)
  set(pc_out ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/barpic.pc)
  install(CODE "
    set(BARPIC_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(CMAKE_INSTALL_LIBDIR \"${BARPIC_LIBDIR}\")
    set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(BARPIC_HOMEPAGE \"${BARPIC_HOMEPAGE}\")
    configure_file(\"${pc_template}\" \"${pc_out}\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${BARPIC_LIBDIR}/pkgconfig\"
      TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES \"${pc_out}\")"
    COMPONENT development)

  include(cmake/man_page.cmake)
  barpic_install_man_page(barpic 3 development)
endif()

if(NOT WIN32)
  # The Python module, python3-barpic's: pure Python over the C API, finding the libbarpic.so.0
  # of its own prefix by the path from its folder to the library's.
  set(python_dir lib/python3/dist-packages/barpic)
  file(RELATIVE_PATH python_to_library /prefix/${python_dir}
    /prefix/${BARPIC_LIBDIR}/libbarpic.so.0)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/python/_library.py.new
    "# Written when barpic was built: libbarpic.so.0 from this folder.\n"
    "LIBRARY = \"${python_to_library}\"\n")
  file(COPY_FILE ${CMAKE_CURRENT_BINARY_DIR}/python/_library.py.new
    ${CMAKE_CURRENT_BINARY_DIR}/python/_library.py ONLY_IF_DIFFERENT)
  install(FILES python/barpic/__init__.py python/barpic/py.typed
    ${CMAKE_CURRENT_BINARY_DIR}/python/_library.py
    DESTINATION ${python_dir} COMPONENT python)
endif()
