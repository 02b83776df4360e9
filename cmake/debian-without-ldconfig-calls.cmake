# Run by cpack once the packages are made (CPACK_POST_BUILD_SCRIPTS). CPack writes a postinst and
# a postrm that call ldconfig into every package with a shared library in /usr/lib or below;
# Debian asks for the ldconfig trigger instead, which libbarpic0 has (cmake/debian/triggers), so
# the two scripts are taken out of it again. Its files and their md5sums stay as they were.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "/libbarpic0_[^/]*\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  execute_process(COMMAND dpkg-deb --root-owner-group -b "${tree}" "${deb}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
