# The plug-in and its shared-code library. The shared code target "Orvantine" is the one static
# library that holds JUCE and all of our code; the plug-in formats, the tests, the tools and the
# benchmarks link it, so everything compiles once.

set(ORV_FORMATS VST3 VST Standalone)
if(NOT ORV_PRODUCT_NAME)
    set(ORV_PRODUCT_NAME "Orvantine")
endif()
if(WIN32)
    set(ORV_FORMATS ${ORV_WINDOWS_FORMATS})
endif()

juce_add_plugin(Orvantine
    PRODUCT_NAME "${ORV_PRODUCT_NAME}"
    PLUGIN_NAME "Orvantine"
    COMPANY_NAME "TQR_Brennivale"
    VERSION 1.0.1
    PLUGIN_MANUFACTURER_CODE Manu
    PLUGIN_CODE Wexa
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Instrument Synth
    VST2_CATEGORY kPlugCategSynth
    FORMATS ${ORV_FORMATS})

# The Standalone runs an application of our own, which exits cleanly where there is no display.
if(TARGET Orvantine_Standalone)
    target_sources(Orvantine_Standalone PRIVATE "${CMAKE_SOURCE_DIR}/plugin/StandaloneApp.cpp")
    target_compile_definitions(Orvantine_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
endif()

file(GLOB_RECURSE ORV_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/processor/*.cpp"
    "${CMAKE_SOURCE_DIR}/engine/*.cpp"
    "${CMAKE_SOURCE_DIR}/controls/*.cpp"
    "${CMAKE_SOURCE_DIR}/editor/*.cpp"
    "${CMAKE_SOURCE_DIR}/resources/*.cpp")
list(FILTER ORV_SOURCES EXCLUDE REGEX "/resources/imagegen/") # a program of its own (resources/Images.cmake)
target_sources(Orvantine PRIVATE ${ORV_SOURCES})

# Our sources and tests compile in batches (CMake's unity build): most of a file's compile time goes
# to the JUCE headers, which a batch reads once. File-local helpers (anonymous namespace, static) must
# then have names of their own within a batch. JUCE's module sources each stay on their own.
option(ORV_UNITY_BUILD "Compile our sources and tests in batches" ON)
set(ORV_UNITY_BATCH 8 CACHE STRING "Sources per batch in the unity build")
function(orv_compile_in_batches target)
    if(ORV_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORV_UNITY_BATCH})
    endif()
endfunction()
orv_compile_in_batches(Orvantine)
file(GLOB _orv_juce_module_sources "${JUCE_MODULES_DIR}/*/*.cpp")
set_source_files_properties(${_orv_juce_module_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

target_include_directories(Orvantine PUBLIC "${CMAKE_SOURCE_DIR}")

target_compile_definitions(Orvantine
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_FORCE_USE_LEGACY_PARAM_IDS=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_USE_OGGVORBIS=0)

target_link_libraries(Orvantine
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_dsp
    PUBLIC
        PkgConfig::ORV_SYSLIBS
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Tests, tools and benchmarks link the shared code; they need its JUCE headers too.
add_library(orvantine_core INTERFACE)
target_link_libraries(orvantine_core INTERFACE Orvantine)
target_include_directories(orvantine_core INTERFACE
    $<TARGET_PROPERTY:Orvantine,INCLUDE_DIRECTORIES>)
target_compile_definitions(orvantine_core INTERFACE
    $<TARGET_PROPERTY:Orvantine,COMPILE_DEFINITIONS>)
