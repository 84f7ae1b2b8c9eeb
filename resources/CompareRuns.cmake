# Runs the image generator twice into fresh folders and fails unless every file is byte-identical:
# the pictures must not depend on the clock, randomness or the run.
# Usage: cmake -DGENERATOR=... -DTABLE=... -DFONT=... -DWORK=... -P CompareRuns.cmake
file(REMOVE_RECURSE "${WORK}")
foreach(run a b)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0
                            "${GENERATOR}" "${TABLE}" "${FONT}" "${WORK}/${run}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the generator failed (${result})")
    endif()
endforeach()
file(GLOB files RELATIVE "${WORK}/a" "${WORK}/a/*")
list(LENGTH files count)
if(count LESS 100)
    message(FATAL_ERROR "only ${count} files written")
endif()
foreach(f IN LISTS files)
    file(SHA256 "${WORK}/a/${f}" first)
    file(SHA256 "${WORK}/b/${f}" second)
    if(NOT first STREQUAL second)
        message(FATAL_ERROR "${f} differs between two runs")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "${count} files identical in two runs")
