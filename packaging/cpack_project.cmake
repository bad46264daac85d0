# Read by cpack: the Depends line that the build computed with dpkg-shlibdeps.
if(CPACK_GENERATOR STREQUAL "DEB")
    if(NOT EXISTS "${CPACK_KOVREL_DEPENDS_FILE}")
        message(FATAL_ERROR "no ${CPACK_KOVREL_DEPENDS_FILE}: build the release tree first")
    endif()
    include("${CPACK_KOVREL_DEPENDS_FILE}")
endif()
