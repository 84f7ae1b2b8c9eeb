# Windows additions to the targets of Plugin.cmake (included after it by the top CMakeLists.txt).
# VST2 hosts load "Orvantine_64.dll", not MinGW's default "libOrvantine_64.dll".
set_target_properties(Orvantine_VST PROPERTIES PREFIX "")
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_sources(Orvantine_VST PRIVATE "${CMAKE_CURRENT_LIST_DIR}/Vst2Main32.cpp")
    set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/Vst2Main32.cpp" PROPERTIES COMPILE_OPTIONS "-Wno-main")
endif()
add_subdirectory(tests/winhost)
