# The licence notices of the libraries that the static barpic holds: the copyright file of each
# Debian package that supplied an archive, gathered at configure time into
# ${BARPIC_THIRD_PARTY_NOTICES}. Their licences (glibc's LGPL, FreeType's FTL, the MIT-style
# licences of fontconfig, expat and brotli, libpng's and zlib's) ask that the notices travel
# with the binary; the package installs this file beside barpic's own licence.
#
# barpic_static_notices(NAME...): NAME as the linker's -l takes it.
function(barpic_static_notices)
  set(archives)
  foreach(name IN LISTS ARGN)
    if(name MATCHES "^(stdc\\+\\+|gcc|gcc_eh)$")
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${name}.a
        OUTPUT_VARIABLE archive OUTPUT_STRIP_TRAILING_WHITESPACE)
    else()
      unset(archive)
      find_library(archive NAMES lib${name}.a NO_CACHE)
    endif()
    if(archive AND EXISTS "${archive}")
      list(APPEND archives "${archive}")
    endif()
  endforeach()

  set(out "${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES")
  set(text "The static barpic holds code of the libraries below. Each section is the copyright\n"
    "file of the Debian package that supplied the library's archive.\n")
  set(seen)
  foreach(archive IN LISTS archives)
    execute_process(COMMAND dpkg -S "${archive}" OUTPUT_VARIABLE owner
      RESULT_VARIABLE failed ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX REPLACE "[:,].*" "" package "${owner}")
    if(failed OR package STREQUAL "" OR NOT EXISTS "/usr/share/doc/${package}/copyright")
      message(WARNING "no licence notice found for ${archive}; add it to ${out} by hand")
      string(APPEND text "\n==== ${archive}: no notice found at configure time\n")
      continue()
    endif()
    if(package IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${package})
    file(READ "/usr/share/doc/${package}/copyright" notice)
    string(APPEND text "\n==== ${package} (${archive})\n\n${notice}")
  endforeach()
  file(WRITE "${out}" "${text}")
  set(BARPIC_THIRD_PARTY_NOTICES "${out}" PARENT_SCOPE)
endfunction()
