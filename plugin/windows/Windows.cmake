# Windows cross-build (MinGW-w64, with the toolchain files beside this file). Included by the top
# CMakeLists.txt before JUCE is found, so the Linux lines that follow find the Windows pieces:
# - JUCE's package: JUCE_DIR names Debian's config in the x86-64 Linux library folder. That config
#   refuses 32-bit targets and JUCE 7.0.5's COM helpers do not compile for 32-bit MinGW, so the
#   32-bit build uses a copy of the modules with that condition removed and a copy of the config
#   pointing at them.
# - zlib, libpng, libjpeg and FLAC: static MinGW builds (scripts/build-windows-libs.sh), found through
#   pkg-config like the Linux system libraries.
# - The deliverables: "Orvantine_64" (VST3 bundle and VST2 DLL) for 64-bit, "Orvantine" (VST2 DLL)
#   for 32-bit.

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(ORV_WINDOWS_ARCH x86_64)
    set(ORV_PRODUCT_NAME "Orvantine_64")
    set(ORV_WINDOWS_FORMATS VST3 VST)
else()
    set(ORV_WINDOWS_ARCH i686)
    set(ORV_PRODUCT_NAME "Orvantine")
    set(ORV_WINDOWS_FORMATS VST)
endif()
set(ORV_MINGW_TRIPLE "${ORV_WINDOWS_ARCH}-w64-mingw32")

# The libraries are built once per machine into the user's cache folder (the script says where);
# ORV_WINDOWS_LIBS names another prefix to build them into instead.
set(ORV_WINDOWS_LIBS "" CACHE PATH "Prefix for the static MinGW builds of libpng, libjpeg-turbo and FLAC (default: the user's cache)")
execute_process(
    COMMAND "${CMAKE_SOURCE_DIR}/scripts/build-windows-libs.sh" "${ORV_WINDOWS_ARCH}" ${ORV_WINDOWS_LIBS}
    OUTPUT_VARIABLE libs_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE libs_result)
if(NOT libs_result EQUAL 0 OR NOT IS_DIRECTORY "${libs_prefix}")
    message(FATAL_ERROR "Building the Windows libraries failed")
endif()
message(STATUS "Windows libraries: ${libs_prefix}")
# A new prefix (new sources or toolchain) must be looked up again, not taken from the cache.
if(NOT "${libs_prefix}" STREQUAL "$CACHE{ORV_WINDOWS_LIBS_IN_USE}")
    unset(__pkg_config_checked_ORV_SYSLIBS CACHE)
endif()
set(ORV_WINDOWS_LIBS_IN_USE "${libs_prefix}" CACHE INTERNAL "")
set(ENV{PKG_CONFIG_LIBDIR} "${libs_prefix}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
list(APPEND CMAKE_FIND_ROOT_PATH "${libs_prefix}")
# The static FLAC library must not be declared as imported from a DLL.
add_compile_definitions(FLAC__NO_DLL)

if(NOT ORV_WINDOWS_ARCH STREQUAL "x86_64")
    set(juce_package "$CACHE{JUCE_DIR}")
    if(NOT EXISTS "${juce_package}/JUCEConfig.cmake")
        message(FATAL_ERROR "Pass -DJUCE_DIR=<folder of Debian's JUCEConfig.cmake>")
    endif()
    set(modules "${CMAKE_BINARY_DIR}/juce-modules")
    set(com_header "${modules}/juce_core/native/juce_win32_ComSmartPtr.h")
    if(NOT EXISTS "${com_header}")
        file(COPY "/usr/share/juce/modules/" DESTINATION "${modules}")
        file(READ "${com_header}" text)
        string(REPLACE "#if (JUCE_MINGW && JUCE_32BIT) || " "#if " text "${text}")
        file(WRITE "${com_header}" "${text}")
    endif()
    set(config "${CMAKE_BINARY_DIR}/juce-config")
    file(READ "${juce_package}/JUCEConfig.cmake" text)
    string(REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "${juce_package}" text "${text}")
    string(REPLACE "/usr/share/juce/modules" "${modules}" text "${text}")
    file(WRITE "${config}/JUCEConfig.cmake" "${text}")
    file(READ "${juce_package}/JUCEConfigVersion.cmake" text)
    string(REGEX REPLACE "# check that the installed version has the same 32/64bit-ness.*" "" text "${text}")
    file(WRITE "${config}/JUCEConfigVersion.cmake" "${text}")
    set(JUCE_DIR "${config}")
endif()

# The VST2 builds use Debian's fst header like the Linux one (plugin/vst2 includes it); the cross
# compiler does not search /usr/include, so it gets a copy of that folder alone.
set(fst_include "${CMAKE_BINARY_DIR}/fst-include")
file(COPY "/usr/include/pluginterfaces/fst" DESTINATION "${fst_include}/pluginterfaces")
include_directories(SYSTEM "${fst_include}")
