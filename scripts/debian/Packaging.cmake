# `make package`: glowstage_<version>_<arch>.deb with the LV2 and VST3 bundles in /usr/lib/lv2
# and /usr/lib/vst3, the Standalone app and the command-line tools in /usr/bin, README, copyright
# and changelog in /usr/share/doc/glowstage, manual pages in /usr/share/man/man1. dpkg-shlibdeps
# finds the dependencies.
set (GLOWSTAGE_PACKAGE_MAINTAINER "ZELK <packages@glowstage.audio>" CACHE STRING "Maintainer of the Debian package")

set (GLOWSTAGE_DEBIAN_DIR "${CMAKE_CURRENT_LIST_DIR}")
set (GLOWSTAGE_DOC_STAGING "${CMAKE_BINARY_DIR}/debian-doc")
file (MAKE_DIRECTORY "${GLOWSTAGE_DOC_STAGING}")
configure_file ("${GLOWSTAGE_DEBIAN_DIR}/changelog" "${GLOWSTAGE_DOC_STAGING}/changelog" @ONLY)
# Debian keeps changelogs compressed, without a time stamp, so that rebuilds are identical.
execute_process (COMMAND gzip -9nc "${GLOWSTAGE_DOC_STAGING}/changelog"
    OUTPUT_FILE "${GLOWSTAGE_DOC_STAGING}/changelog.gz" RESULT_VARIABLE GLOWSTAGE_GZIP_RESULT)
if (NOT GLOWSTAGE_GZIP_RESULT EQUAL 0)
    message (FATAL_ERROR "gzip could not compress the package changelog")
endif()

foreach (page Glowstage.1 glowstage-render.1 glowstage-pluck.1)
    execute_process (COMMAND gzip -9nc "${GLOWSTAGE_DEBIAN_DIR}/${page}"
        OUTPUT_FILE "${GLOWSTAGE_DOC_STAGING}/${page}.gz" RESULT_VARIABLE GLOWSTAGE_GZIP_RESULT)
    if (NOT GLOWSTAGE_GZIP_RESULT EQUAL 0)
        message (FATAL_ERROR "gzip could not compress ${page}")
    endif()
    install (FILES "${GLOWSTAGE_DOC_STAGING}/${page}.gz" DESTINATION share/man/man1
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${GLOWSTAGE_DEBIAN_DIR}/changelog" "${GLOWSTAGE_DEBIAN_DIR}/Glowstage.1"
    "${GLOWSTAGE_DEBIAN_DIR}/glowstage-render.1" "${GLOWSTAGE_DEBIAN_DIR}/glowstage-pluck.1")

install (FILES "${PROJECT_SOURCE_DIR}/README.md" "${GLOWSTAGE_DEBIAN_DIR}/copyright" "${GLOWSTAGE_DOC_STAGING}/changelog.gz"
    DESTINATION share/doc/glowstage PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set (CPACK_GENERATOR DEB)
set (CPACK_PACKAGE_NAME glowstage)
set (CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set (CPACK_PACKAGE_VENDOR ZELK)
set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
set (CPACK_STRIP_FILES ON)
set (CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "circuit-level two-stage triode preamplifier (LV2, VST3, app)")
# CPack puts the summary in front as the synopsis line.
set (CPACK_PACKAGE_DESCRIPTION "Glowstage simulates a two-stage common-cathode triode preamplifier (both
halves of one ECC82/12AU7) sample by sample; every component of the
schematic is a parameter. The package holds the LV2 and VST3 plug-ins, a
Standalone app and glowstage-render, which runs audio files through the same
processor offline.")
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_MAINTAINER "${GLOWSTAGE_PACKAGE_MAINTAINER}")
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set (CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://glowstage.audio")
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the X libraries at run time, where dpkg-shlibdeps cannot see them: the editor and
# the app need Xlib and its extension library, and use the others when present. Xlib itself is
# not named here: the Standalone links it, so dpkg-shlibdeps names it already, with its version.
set (CPACK_DEBIAN_PACKAGE_DEPENDS "libxext6")
set (CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrandr2, libxrender1")
set (CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include (CPack)
