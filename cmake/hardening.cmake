# SPDX-License-Identifier: GPL-3.0-or-later
# The distribution's hardening for every target of the build, so the static libraries linked into
# tarvik and tarvik-quote-sim are built like the programs: what dpkg-buildflags gives a Debian package
# (hardening=+all unless DEB_BUILD_MAINT_OPTIONS says otherwise; its DEB_*FLAGS_* variables are
# honoured as in any package build). Sanitizer and fuzz builds are for finding bugs, not for shipping,
# and the fortified string functions stand in front of the sanitizers' own checks, so they go without.
find_program(TARVIK_DPKG_BUILDFLAGS dpkg-buildflags)
set(_distro_default OFF)
if(TARVIK_DPKG_BUILDFLAGS AND TARVIK_SANITIZER STREQUAL "none" AND NOT TARVIK_FUZZ)
  set(_distro_default ON)
endif()
option(TARVIK_DISTRO_FLAGS "build with the hardening flags of dpkg-buildflags" ${_distro_default})
if(NOT TARVIK_DISTRO_FLAGS)
  return()
endif()
if(NOT TARVIK_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "TARVIK_DISTRO_FLAGS needs dpkg-buildflags (package dpkg-dev)")
endif()
if(NOT TARVIK_SANITIZER STREQUAL "none" OR TARVIK_FUZZ)
  message(FATAL_ERROR "TARVIK_DISTRO_FLAGS is for builds without a sanitizer or fuzzing: "
                      "configure this one with -DTARVIK_DISTRO_FLAGS=OFF")
endif()

set(_maint_options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
if(_maint_options STREQUAL "")
  set(_maint_options "hardening=+all")
endif()
set(_compile)
set(_link)
foreach(_kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=${_maint_options} ${TARVIK_DPKG_BUILDFLAGS} --get ${_kind}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(_flags UNIX_COMMAND "${_flags}")
  foreach(_flag IN LISTS _flags)
    if(_flag MATCHES "^-(O.*|g.*|f(file|debug|macro)-prefix-map=.*)$")
      # Optimisation and debug information are the build type's. The prefix maps would send a
      # debugger of the build tree to relative paths, and the stripped package holds no path anyway.
      continue()
    elseif(_flag MATCHES "^-D_FORTIFY_SOURCE")
      # Fortified headers need optimisation (without it the C library warns, an error here).
      list(APPEND _compile "$<$<NOT:$<CONFIG:Debug>>:${_flag}>")
    elseif(_kind STREQUAL "LDFLAGS")
      list(APPEND _link ${_flag})
    else()
      list(APPEND _compile ${_flag})
    endif()
  endforeach()
endforeach()

# Newer dpkg-buildflags give these two as well; the compilers here know them, so this build does not
# wait for the distribution's next release to have them.
include(CheckCXXCompilerFlag)
foreach(_flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "TARVIK_HAS${_flag}" _known)
  check_cxx_compiler_flag(${_flag} ${_known})
  if(${_known} AND NOT _flag IN_LIST _compile)
    list(APPEND _compile ${_flag})
  endif()
endforeach()

# dpkg-buildflags leaves position-independent executables to the compiler, which makes them by
# default on Debian; one that does not is asked to.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#ifndef __PIE__\n#error not PIE\n#endif\nint main() { return 0; }" TARVIK_DEFAULT_PIE)
if(NOT TARVIK_DEFAULT_PIE)
  list(APPEND _compile -fPIE)
  list(APPEND _link "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>")
endif()

list(JOIN _compile " " _shown_compile)
list(JOIN _link " " _shown_link)
message(STATUS "Hardening (dpkg-buildflags, ${_maint_options}): ${_shown_compile}; links: ${_shown_link}")
add_compile_options(${_compile})
add_link_options(${_link})
