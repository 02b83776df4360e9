# What `cmake --install` puts in place, and the packages `cpack` makes of it: a Debian package
# on Linux (`cpack -G DEB`), a zip on Windows (`cpack -G ZIP`).
include(GNUInstallDirs)

# The project's maintainers, as its history names them.
set(BARPIC_MAINTAINER "barpic maintainers <maintainers@users.noreply.c-seed-5652c4bc.example>"
  CACHE STRING "Maintainer field of the Debian packages")

set(CPACK_PACKAGE_NAME barpic)
set(CPACK_PACKAGE_VENDOR "The barpic developers")
set(CPACK_PACKAGE_CONTACT "${BARPIC_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${BARPIC_HOMEPAGE}")
# No CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put that one synopsis before every package's
# description. Each package's description below starts with its own.
set(CPACK_PACKAGE_DESCRIPTION "barpic draws barcode pictures: Code 39, NW-7 (Codabar), JAN (EAN-13 and EAN-8),
ITF, Code 128, GS1-128, ITF-14, the convenience-store payment symbol, QR Code,
Micro QR and GS1 QR Code, as 1-bit BMP, PNG, SVG or ZPL.")
set(CPACK_STRIP_FILES ON)
# Directories the packages create are 0755 whatever the umask of the one who builds them.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # barpic.exe needs no DLL beside it: one folder with the program, its documents and the
  # sample job, as Windows users unpack it.
  install(TARGETS barpic RUNTIME DESTINATION .)
  install(FILES README.md LICENSE ${BARPIC_THIRD_PARTY_NOTICES} DESTINATION .)
  # README links to them.
  install(DIRECTORY docs/ DESTINATION docs FILES_MATCHING PATTERN "*.md")
  install(FILES examples/BAR.TXT DESTINATION examples)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "barpic-${PROJECT_VERSION}-win64")
else()
  if(BARPIC_STATIC)
    # The static barpic for a plain install and the release tarball; the Debian package's is
    # the one linked with the system's libraries (barpic_dynamic), which cpack installs by
    # component.
    install(TARGETS barpic RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT static)
    install(TARGETS barpic_dynamic RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT barpic
      EXCLUDE_FROM_ALL)
  else()
    install(TARGETS barpic RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT barpic)
  endif()

  include(cmake/man_page.cmake)
  barpic_install_man_page(barpic 1 barpic)
  find_program(BARPIC_GZIP gzip REQUIRED)

  # Bash completion, made from the option table, where bash-completion looks for it by the
  # command's name.
  add_executable(bash_completion cmake/bash_completion.cpp)
  target_link_libraries(bash_completion PRIVATE barpic_cli)
  set(completion ${CMAKE_CURRENT_BINARY_DIR}/completion/barpic)
  add_custom_command(OUTPUT ${completion}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/completion
    COMMAND bash_completion ${completion}
    DEPENDS bash_completion
    COMMENT "Writing the bash completion"
    VERBATIM)
  add_custom_target(barpic_completion ALL DEPENDS ${completion})
  install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    COMPONENT barpic)

  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT barpic)
  # README links to them, beside it.
  install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT barpic
    FILES_MATCHING PATTERN "*.md")
  install(FILES examples/BAR.TXT DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT barpic)
  # barpic serve: its unit, installed and not enabled (where systemd looks under the prefix), and
  # its API described for the tools that read OpenAPI.
  install(FILES systemd/barpic.service DESTINATION lib/systemd/system COMPONENT barpic)
  install(FILES docs/openapi.yaml DESTINATION ${CMAKE_INSTALL_DATADIR}/barpic COMPONENT barpic)
  if(BARPIC_STATIC)
    # The licence notices of the libraries that the static barpic holds (static_notices.cmake):
    # with it, in the plain install and the release tarball.
    install(FILES ${BARPIC_THIRD_PARTY_NOTICES} DESTINATION ${CMAKE_INSTALL_DOCDIR}
      COMPONENT static)
  endif()

  # What only the Debian package holds: the machine-readable copyright file, made from LICENSE so
  # that the licence text is kept once, and the changelog that every package must have. barpic's
  # version has no Debian revision, so this is a native package: the changelog is changelog.gz,
  # one entry for this version, dated as CHANGELOG.md dates it.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE CHANGELOG.md)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
    message(FATAL_ERROR "LICENSE: no \"Copyright (c) ...\" line followed by the licence text")
  endif()
  set(BARPIC_COPYRIGHT "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "\n\n" "\n.\n" licence_body "${CMAKE_MATCH_2}")
  string(REPLACE "\n" "\n " BARPIC_LICENCE_BODY " ${licence_body}")
  set(debian_doc ${CMAKE_CURRENT_BINARY_DIR}/debian)
  # The package's barpic is linked with the system's libraries, whatever the plain install's is:
  # it holds barpic's code alone.
  set(BARPIC_COPYRIGHT_COMMENT "barpic is linked with the system's shared libraries.")
  set(BARPIC_EMBEDDED_COPYRIGHT "")
  configure_file(cmake/debian-copyright.in ${debian_doc}/copyright @ONLY)
  # The library's packages hold barpic's own code only.
  set(BARPIC_COPYRIGHT_COMMENT "libbarpic is linked with the system's shared libraries.")
  set(BARPIC_EMBEDDED_COPYRIGHT "")
  configure_file(cmake/debian-copyright.in ${debian_doc}/library/copyright @ONLY)

  file(STRINGS CHANGELOG.md release
    REGEX "^## \\[${PROJECT_VERSION}\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  if(NOT release MATCHES "([0-9-]+)$")
    message(FATAL_ERROR "CHANGELOG.md has no \"## [${PROJECT_VERSION}] - YYYY-MM-DD\" section")
  endif()
  execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_1} 12:00" OUTPUT_VARIABLE BARPIC_RELEASE_DATE
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT BARPIC_RELEASE_DATE) # no GNU date: the time of the build, in the form Debian reads
    string(TIMESTAMP BARPIC_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  endif()
  configure_file(cmake/debian-changelog.in ${debian_doc}/changelog @ONLY)
  add_custom_command(OUTPUT ${debian_doc}/changelog.gz
    COMMAND ${BARPIC_GZIP} -9nkf ${debian_doc}/changelog
    DEPENDS ${debian_doc}/changelog
    VERBATIM)
  add_custom_target(barpic_debian_changelog ALL DEPENDS ${debian_doc}/changelog.gz)
  # Each package has its own: left out of a plain install, put in by cpack, which installs each
  # component by name.
  install(FILES ${debian_doc}/copyright ${debian_doc}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT barpic EXCLUDE_FROM_ALL)
  foreach(component_package library:libbarpic0 development:libbarpic-dev python:python3-barpic)
    string(REPLACE ":" ";" pair ${component_package})
    list(GET pair 0 component)
    list(GET pair 1 package)
    install(FILES ${debian_doc}/library/copyright ${debian_doc}/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component}
      EXCLUDE_FROM_ALL)
  endforeach()

  # lintian 2.116 on this package: no error, no warning. The informational tags it shows are
  # kept for the reasons below; the package test fails on any other (tests/package/check-deb).
  # - extra-license-file: LICENSE, since the plain install and the zip ship it and README
  #   points at it; the copyright file holds the same text for dpkg.
  # - hardening-no-bindnow: the package ships the binary that the tests and the benchmark ran,
  #   built with the project's own flags, not dpkg-buildflags. Binding every symbol at start-up
  #   would cost time on every run, and a run is bound by its start-up; relro is on, as the
  #   Debian toolchain has it. (The shared build, -DBARPIC_STATIC=OFF.)
  # - hardening-no-fortify-functions: the same flags; barpic's own code reads and writes
  #   through bounded containers. (The shared build.)
  # - binary-has-unneeded-section: .comment, since CPack strips with plain `strip`; the section
  #   is the bytes that name the compiler.
  # - spelling-error-in-binary: "befor", "ofthe" and "withthe" are strings of the libraries that
  #   the static barpic holds (glibc's and FreeType's tables), not barpic's text; "lon" in the
  #   shared build and in libbarpic is four bytes of machine code that read as text.
  # - no-symbols-control-file: libbarpic0 has a shlibs file, made by CPack; a symbols file
  #   would list the functions of barpic.h, which have kept their signatures since 0.2.0
  #   (README, "Using the library": the SONAME policy).
  # - package-supports-alternative-init-but-no-init.d-script: barpic.service, the unit of
  #   `barpic serve`, is there to be enabled by who wants the server; an init.d script would be
  #   a second way to start it, for init systems that Debian's default is not.
  # The package's barpic is linked with the system's shared libraries (barpic_dynamic when the
  # plain install's is static), so lintian has no statically-linked-binary or embedded-library
  # to report, and the package overrides nothing.
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # barpic_VERSION_ARCH.deb
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BARPIC_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends comes from dpkg-shlibdeps on the binary as it was linked, so that a change in how it
  # is linked (statically, or with other libraries) changes the package by itself.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Debian's split: the program, the shared library, what builds against it, the Python module.
  # Each long description follows the one synopsis, which CPack gives every package.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING IGNORE)
  set(CPACK_COMPONENTS_ALL barpic library development python)
  set(CPACK_DEBIAN_BARPIC_PACKAGE_NAME barpic)
  set(CPACK_DEBIAN_BARPIC_PACKAGE_RECOMMENDS "fonts-ipafont-gothic, xclip | wl-clipboard")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libbarpic0)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_RECOMMENDS fonts-ipafont-gothic)
  # The shlibs file that tells dpkg-shlibdeps of a program linked with libbarpic.so.0 which
  # package to depend on, and the ldconfig trigger.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
  # The trigger does ldconfig's work: CPack's postinst and postrm that call it are taken out.
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian-without-ldconfig-calls.cmake)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libbarpic-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  # What barpic.pc's Requires.private names (freetype2, fontconfig, libpng), without which
  # `pkg-config --cflags --libs barpic` fails, and the static library cannot link.
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libbarpic0 (= ${PROJECT_VERSION}), libfreetype-dev, libfontconfig-dev, libpng-dev")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-barpic)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "libbarpic0 (= ${PROJECT_VERSION}), python3:any")
  set(CPACK_DEBIAN_BARPIC_DESCRIPTION "barcode picture generator for the command line and parameter files
${CPACK_PACKAGE_DESCRIPTION}
.
barpic draws one barcode from its options (barpic --code jan --data
490123456789 -o label.png), the job of a parameter file (BAR.TXT: other
programs drive it by writing the file and reading the picture), or one job a
line of a batch on several workers; barpic serve draws them over HTTP. Every
job is all or nothing. Text lines are drawn with a Japanese gothic font.")
  set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "barcode pictures in memory - shared library
${CPACK_PACKAGE_DESCRIPTION}
.
libbarpic draws the jobs of barpic's command line into memory, from its
options by name, with its statuses and diagnostics, for programs that would
rather link than start a process.
.
This package holds the shared library libbarpic.so.0.")
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "barcode pictures in memory - development files
${CPACK_PACKAGE_DESCRIPTION}
.
libbarpic draws the jobs of barpic's command line into memory, from its
options by name.
.
This package holds the header barpic.h, the static library, the pkg-config
file barpic.pc, the CMake package (find_package(barpic)) and the barpic(3)
man page.")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "barcode pictures in memory - Python 3 module
${CPACK_PACKAGE_DESCRIPTION}
.
This package holds the Python 3 module barpic over libbarpic: barpic.draw()
returns a picture's bytes, barpic.Job keeps what was drawn, barpic.Error
carries a refusal's status and diagnostic, and each warning is issued as a
barpic.DataWarning.")
endif()

include(CPack)
