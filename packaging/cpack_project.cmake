# Read by cpack: the Depends lines that the build computed with dpkg-shlibdeps, one file per
# package.
if(CPACK_GENERATOR STREQUAL "DEB")
    foreach(file IN LISTS CPACK_KOVREL_DEPENDS_FILES)
        if(NOT EXISTS "${file}")
            message(FATAL_ERROR "no ${file}: build the release tree first")
        endif()
        include("${file}")
    endforeach()
endif()
