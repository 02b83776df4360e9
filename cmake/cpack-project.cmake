# Read by cpack once for each generator: the Debian package holds the install component
# "debian" (its copyright file and changelog) beside the default ones.
if(CPACK_GENERATOR STREQUAL "DEB")
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_BARPIC_DEBIAN_PROJECT}")
endif()
