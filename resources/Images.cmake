# The plug-in's pictures: drawn at build time by the image generator from resources/images.table
# and embedded with juce_add_binary_data as the target OrvantineImages (namespace OrvantineImages),
# together with the table itself. Nothing generated is committed.
#
# Hook for cross builds: the generator must run on the build machine. In a native build it is an
# ordinary target of this tree. When CMAKE_CROSSCOMPILING is set it is built from
# resources/imagegen as a separate project with the build machine's compiler (ExternalProject,
# no toolchain file). Alternatively pass -DORV_IMAGEGEN_EXECUTABLE=/path/to/orvantine-imagegen to
# use a generator built beforehand.

set(ORV_IMAGEGEN_EXECUTABLE "" CACHE FILEPATH "A prebuilt orvantine-imagegen for the build machine (optional)")

# Text in the pictures is set in DejaVu Sans (Debian: fonts-dejavu-core), so the pictures come
# out the same on every machine.
find_file(ORV_DEJAVU_SANS DejaVuSans.ttf
    PATHS /usr/share/fonts/truetype/dejavu /usr/share/fonts/TTF /usr/share/fonts/dejavu
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH) # a file of the build machine, also when cross-compiling
if(NOT ORV_DEJAVU_SANS)
    message(FATAL_ERROR "DejaVuSans.ttf not found: install fonts-dejavu-core (scripts/install-deps.sh)")
endif()

set(ORV_IMAGE_TABLE "${CMAKE_CURRENT_SOURCE_DIR}/resources/images.table")
set(ORV_IMAGE_DIR "${CMAKE_BINARY_DIR}/images")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ORV_IMAGE_TABLE}")

# The file names the generator writes, from the table (name | slot | theme | w | h | layout | args).
file(READ "${ORV_IMAGE_TABLE}" _orv_table)
string(REPLACE ";" "," _orv_table "${_orv_table}")
string(REPLACE "\n" ";" _orv_lines "${_orv_table}")
set(ORV_IMAGE_FILES "")
foreach(_line IN LISTS _orv_lines)
    if(_line MATCHES "^[ \t]*([A-Za-z0-9]+)[ \t]*\\|[ \t]*[-0-9]+[ \t]*\\|[ \t]*([a-z]+)[ \t]*\\|")
        set(_name "${CMAKE_MATCH_1}")
        set(_theme "${CMAKE_MATCH_2}")
        set(_ext ".png")
        if(_line MATCHES "format:jpeg")
            set(_ext ".jpg")
        endif()
        if(_theme STREQUAL "both")
            list(APPEND ORV_IMAGE_FILES "${ORV_IMAGE_DIR}/white_${_name}${_ext}" "${ORV_IMAGE_DIR}/dark_${_name}${_ext}")
        elseif(_theme STREQUAL "white" OR _theme STREQUAL "dark")
            list(APPEND ORV_IMAGE_FILES "${ORV_IMAGE_DIR}/${_theme}_${_name}${_ext}")
        else()
            list(APPEND ORV_IMAGE_FILES "${ORV_IMAGE_DIR}/${_name}${_ext}")
        endif()
    endif()
endforeach()
list(REMOVE_DUPLICATES ORV_IMAGE_FILES)

if(ORV_TOOLS_FROM AND NOT ORV_IMAGEGEN_EXECUTABLE)
    file(GLOB _orv_imagegen "${ORV_TOOLS_FROM}/resources/imagegen/orvantine-imagegen_artefacts/*/orvantine-imagegen")
    if(NOT _orv_imagegen)
        message(FATAL_ERROR "ORV_TOOLS_FROM: ${ORV_TOOLS_FROM} holds no built orvantine-imagegen")
    endif()
    list(GET _orv_imagegen 0 _orv_imagegen)
    set(_orv_imagegen_dep "")
elseif(ORV_IMAGEGEN_EXECUTABLE)
    set(_orv_imagegen "${ORV_IMAGEGEN_EXECUTABLE}")
    set(_orv_imagegen_dep "")
elseif(CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    set(_orv_host_dir "${CMAKE_BINARY_DIR}/imagegen-host")
    ExternalProject_Add(orvantine-imagegen-host
        SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/resources/imagegen"
        BINARY_DIR "${_orv_host_dir}"
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
        INSTALL_COMMAND ""
        BUILD_BYPRODUCTS "${_orv_host_dir}/orvantine-imagegen_artefacts/Release/orvantine-imagegen"
        BUILD_ALWAYS ON)
    set(_orv_imagegen "${_orv_host_dir}/orvantine-imagegen_artefacts/Release/orvantine-imagegen")
    set(_orv_imagegen_dep orvantine-imagegen-host)
else()
    add_subdirectory(resources/imagegen)
    if(ORV_SANITIZE OR ORV_SANITIZE_THREAD)
        # A build tool, not code under test: uninstrumented it draws in a second instead of a minute.
        target_compile_options(orvantine-imagegen PRIVATE -fno-sanitize=all)
        target_link_options(orvantine-imagegen PRIVATE -fno-sanitize=all)
    endif()
    set(_orv_imagegen "$<TARGET_FILE:orvantine-imagegen>")
    set(_orv_imagegen_dep orvantine-imagegen)
endif()

# juce_add_binary_data wants its files at configure time and re-runs only when its list file
# changes: empty stand-ins satisfy the first (they are older than the generator, so the build
# draws over them), and touching the list after drawing gives the second.
file(MAKE_DIRECTORY "${ORV_IMAGE_DIR}")
foreach(_file IN LISTS ORV_IMAGE_FILES)
    if(NOT EXISTS "${_file}")
        file(WRITE "${_file}" "")
    endif()
endforeach()
set(_orv_binary_list "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_OrvantineImages/JuceLibraryCode/input_file_list")

add_custom_command(
    OUTPUT ${ORV_IMAGE_FILES} "${ORV_IMAGE_DIR}/contact-white.png" "${ORV_IMAGE_DIR}/contact-dark.png" "${_orv_binary_list}"
    COMMAND "${_orv_imagegen}" "${ORV_IMAGE_TABLE}" "${ORV_DEJAVU_SANS}" "${ORV_IMAGE_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${_orv_binary_list}"
    DEPENDS ${_orv_imagegen_dep} "${ORV_IMAGE_TABLE}" "${ORV_DEJAVU_SANS}"
    COMMENT "Drawing the theme pictures"
    VERBATIM)

juce_add_binary_data(OrvantineImages
    NAMESPACE OrvantineImages
    HEADER_NAME OrvantineImages.h
    SOURCES ${ORV_IMAGE_FILES} "${ORV_IMAGE_TABLE}")
set_target_properties(OrvantineImages PROPERTIES POSITION_INDEPENDENT_CODE ON)
orv_compile_in_batches(OrvantineImages)

target_link_libraries(Orvantine PRIVATE OrvantineImages)

if(ORV_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING AND NOT ORV_IMAGEGEN_EXECUTABLE AND NOT ORV_TOOLS_FROM AND NOT ORV_SANITIZE AND NOT ORV_SANITIZE_THREAD)
    add_test(NAME ImageGenerator.SameBytesEveryRun
        COMMAND "${CMAKE_COMMAND}" -DGENERATOR=$<TARGET_FILE:orvantine-imagegen> -DTABLE=${ORV_IMAGE_TABLE}
                -DFONT=${ORV_DEJAVU_SANS} -DWORK=${CMAKE_BINARY_DIR}/imagegen-repeat
                -P "${CMAKE_CURRENT_SOURCE_DIR}/resources/CompareRuns.cmake")
endif()
