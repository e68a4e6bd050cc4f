# Debian's JUCE, mended by the patches in cmake/juce-patches (each says what it mends and why).
#
# Debian's package config names its module folder by absolute path. This copies the module
# sources and the config folder into the build tree, applies the patches to the copy, and points
# the copied config at it; find_package(JUCE) then loads the copy through JUCE_DIR, and every
# target (plug-in, tests, sanitizer and fuzzing builds) compiles the mended sources. The copy is
# made again whenever a patch changes; /usr is never written.

find_path(LUMBRANE_DEBIAN_JUCE_CONFIG_DIR JUCEConfig.cmake
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake /usr/lib/cmake
    PATH_SUFFIXES JUCE-7.0.5
    NO_DEFAULT_PATH REQUIRED)
find_program(LUMBRANE_PATCH patch REQUIRED)

file(READ "${LUMBRANE_DEBIAN_JUCE_CONFIG_DIR}/JUCEConfig.cmake" juce_config)
if(NOT juce_config MATCHES "juce_add_module\\(\"([^\"]+)/\\\${_juce_module}\"")
    message(FATAL_ERROR "No module folder in ${LUMBRANE_DEBIAN_JUCE_CONFIG_DIR}/JUCEConfig.cmake")
endif()
set(debian_modules "${CMAKE_MATCH_1}")

set(patched_juce "${CMAKE_BINARY_DIR}/patched-juce")
file(GLOB juce_patches CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/juce-patches/*.patch")
list(SORT juce_patches)
# An edited patch configures again, and so is applied to a fresh copy.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${juce_patches})

set(applied "${debian_modules}\n")
foreach(p IN LISTS juce_patches)
    file(SHA256 "${p}" hash)
    string(APPEND applied "${p} ${hash}\n")
endforeach()

set(stamp "${patched_juce}/applied.txt")
set(previously_applied "")
if(EXISTS "${stamp}")
    file(READ "${stamp}" previously_applied)
endif()

if(NOT previously_applied STREQUAL applied)
    message(STATUS "Patching a copy of JUCE from ${debian_modules}")
    file(REMOVE_RECURSE "${patched_juce}")
    file(COPY "${debian_modules}/" DESTINATION "${patched_juce}/modules")
    # The copy keeps Debian's timestamps, older than any object built from an earlier copy: a
    # source that a dropped patch no longer changes would not be compiled again.
    file(GLOB_RECURSE copied "${patched_juce}/modules/*")
    file(TOUCH_NOCREATE ${copied})
    file(COPY "${LUMBRANE_DEBIAN_JUCE_CONFIG_DIR}/" DESTINATION "${patched_juce}/cmake")

    foreach(p IN LISTS juce_patches)
        execute_process(COMMAND "${LUMBRANE_PATCH}" -p1 --forward --batch --quiet --no-backup-if-mismatch -d "${patched_juce}/modules" -i "${p}"
                        RESULT_VARIABLE failed)
        if(failed)
            file(REMOVE_RECURSE "${patched_juce}")
            message(FATAL_ERROR "${p} does not apply to ${debian_modules}")
        endif()
    endforeach()

    string(REPLACE "${debian_modules}" "${patched_juce}/modules" juce_config "${juce_config}")
    file(WRITE "${patched_juce}/cmake/JUCEConfig.cmake" "${juce_config}")
    file(WRITE "${stamp}" "${applied}")
endif()

set(JUCE_DIR "${patched_juce}/cmake" CACHE PATH "Debian's JUCE package config, pointed at the patched copy" FORCE)
