# Runs the layer check on the small tree TREE and expects it to fail with
# exactly the faults planted there: an include running up in each form
# (quoted, angle-bracket, relative), a mini-game including another, an
# include of a folder above the layers, a file outside every layer, a folder
# in no layer, a list naming a folder that is not there, and a map whose
# list has drifted from the build's.
#   cmake -DCHECK=<CheckLayers.cmake> -DTREE=<tree> -P layer_check_test.cmake
cmake_minimum_required(VERSION 3.25)
set(expected
  "cmake/layers.txt: names puzzle, which is no folder"
  "platform/quoted.cpp: includes \"tovik/config.h\", of tovik, a layer above platform"
  "gui/hud/angle.cpp: includes <gui/screens/screen.h>, of gui/screens, a layer above gui/hud"
  "gui/screens/relative.cpp: includes \"../play_field/desktop.h\" (gui/play_field/desktop.h), of gui/play_field, a layer above gui/screens"
  "gears/gear.cpp: includes \"pipe/pipe.h\", of pipe, an equal of gears"
  "main/app.cpp: includes \"tests/support/driver.h\", of tests/, above every layer"
  "gui/loose.h: a file outside every layer"
  "gui/editor/: a folder in no layer"
  "docs/architecture.md: its layer list differs from cmake/layers.txt: it shows \"gui/screens\" where the list has \"gui/hud\"")

execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${TREE} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "The check passed a tree with planted faults:\n${output}")
endif()

# The report, one fault a line, without CMake's line breaking.
string(REGEX REPLACE "\n[ \t]+" " " joined "${output}")
set(missing "")
foreach(fault IN LISTS expected)
  string(FIND "${joined}" "${fault}" at)
  if(at EQUAL -1)
    string(APPEND missing "  ${fault}\n")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "The check did not name:\n${missing}Its report:\n${output}")
endif()

# Nothing else: the tree's allowed includes (down, beside, outside headers,
# the folder above the layers including anything) stay unreported.
string(REGEX MATCHALL "\n    [^ ]" reported "${output}")
list(LENGTH reported reported_count)
list(LENGTH expected expected_count)
if(NOT reported_count EQUAL expected_count)
  message(FATAL_ERROR "The check reported ${reported_count} faults, not ${expected_count}:\n${output}")
endif()
message(STATUS "The check names each of the ${expected_count} planted faults")
