# SPDX-License-Identifier: GPL-3.0-or-later
# Hardened programs, as Debian builds its packages: the compile and link flags that
# `dpkg-buildflags` gives with every hardening feature on (stack protector, _FORTIFY_SOURCE,
# format checks, relro and immediate binding), plus position-independent executables, and
# stack clash and control-flow protection where this dpkg does not give them yet (it gives
# them from dpkg 1.22 on; bookworm's 1.21 does not).
#
# Optimisation and debug information stay with the build type: RelWithDebInfo, the type of
# the test and package builds, is Debian's `-O2 -g`. The file-prefix-map of Debian's
# reproducible builds is left out: it names the source folder, so trees in different
# folders would no longer share the compiler cache, and the packages are stripped anyway.
#
# zorvane_enable_hardening() adds the flags to every target defined after it.

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

# The flags Debian's own packages build with, where dpkg-buildflags is missing.
set(ZORVANE_HARDENING_FALLBACK_CPPFLAGS -Wdate-time -D_FORTIFY_SOURCE=2)
set(ZORVANE_HARDENING_FALLBACK_CXXFLAGS -fstack-protector-strong -Wformat
    -Werror=format-security)
set(ZORVANE_HARDENING_FALLBACK_LDFLAGS -Wl,-z,relro -Wl,-z,now)

# zorvane_dpkg_buildflags(OUT VARIABLE): dpkg-buildflags --get VARIABLE as a list, without
# the optimisation and debug flags; the fallback list when dpkg-buildflags is missing.
function(zorvane_dpkg_buildflags out variable)
    find_program(ZORVANE_DPKG_BUILDFLAGS dpkg-buildflags)
    if(NOT ZORVANE_DPKG_BUILDFLAGS)
        set(${out} ${ZORVANE_HARDENING_FALLBACK_${variable}} PARENT_SCOPE)
        return()
    endif()
    # Only what these options ask: no CFLAGS & co. of the environment, which dpkg-buildflags
    # would otherwise add to its answer.
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=CFLAGS --unset=CXXFLAGS --unset=CPPFLAGS
                --unset=LDFLAGS "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath"
                ${ZORVANE_DPKG_BUILDFLAGS} --get ${variable}
        OUTPUT_VARIABLE flags
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${variable} failed (status ${status})")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

function(zorvane_enable_hardening)
    zorvane_dpkg_buildflags(cppflags CPPFLAGS)
    zorvane_dpkg_buildflags(cxxflags CXXFLAGS)
    zorvane_dpkg_buildflags(ldflags LDFLAGS)
    foreach(flag -fstack-clash-protection -fcf-protection)
        if(NOT flag IN_LIST cxxflags)
            string(MAKE_C_IDENTIFIER "ZORVANE_HAS${flag}" supported)
            check_cxx_compiler_flag(${flag} ${supported})
            if(${supported})
                list(APPEND cxxflags ${flag})
            endif()
        endif()
    endforeach()
    if(NOT "-Wl,-z,now" IN_LIST ldflags)
        list(APPEND ldflags -Wl,-z,now)
    endif()

    # PIE: -fPIE for every object of an executable, -pie for the link.
    check_pie_supported(LANGUAGES CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON PARENT_SCOPE)

    # _FORTIFY_SOURCE needs the optimiser: a Debug build would only warn about it.
    list(TRANSFORM cppflags REPLACE "^(-D_FORTIFY_SOURCE=.*)$" "$<$<NOT:$<CONFIG:Debug>>:\\1>")
    add_compile_options(${cppflags} ${cxxflags})
    add_link_options(${ldflags})
    string(JOIN " " summary ${cppflags} ${cxxflags} ${ldflags})
    message(STATUS "Hardening: PIE ${summary}")
endfunction()
