# Runs dpkg-shlibdeps on the built programs and writes the package's Depends line as CMake
# code for cpack_project.cmake: into VARIABLE (default CPACK_DEBIAN_PACKAGE_DEPENDS), after the
# relations in EXTRA ("|" between them) when given.
# cmake -DOUT=<file> -DFILES=<program|library|...> [-DVARIABLE=<name>] [-DEXTRA=<a|b>] -P shlib_depends.cmake
set(work ${OUT}.work)
file(REMOVE_RECURSE ${work})
# dpkg-shlibdeps wants a source package's control file, even an empty one.
file(WRITE ${work}/debian/control "")
string(REPLACE "|" ";" FILES "${FILES}")
set(args "")
foreach(f IN LISTS FILES)
    list(APPEND args "-e${f}")
endforeach()
execute_process(COMMAND dpkg-shlibdeps -O ${args}
    WORKING_DIRECTORY ${work}
    OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE result)
file(REMOVE_RECURSE ${work})
if(NOT result EQUAL 0 OR NOT out MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "dpkg-shlibdeps failed (${result}): ${errors}")
endif()
set(depends "${CMAKE_MATCH_1}")
if(EXTRA)
    string(REPLACE "|" ", " EXTRA "${EXTRA}")
    set(depends "${EXTRA}, ${depends}")
endif()
if(NOT VARIABLE)
    set(VARIABLE CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()
file(WRITE ${OUT} "set(${VARIABLE} \"${depends}\")\n")
