# Reads the layer list (cmake/layers.txt) for the build and for the layer
# check (cmake/CheckLayers.cmake), so that both follow one list.
#
# kiln_read_layers(<list file> <floors> <layers> <above>)
#   <floors>: one entry a floor, lowest first, its folders joined by commas
#             ("gears,pipe,puzzle,shifter").
#   <layers>: every layer folder, lowest first (the build's order).
#   <above>:  the folders above every layer (the "above:" line).
# A "#" starts a comment. A folder named twice, or a line the reader does not
# understand, stops the reading with an error.

# kiln_layer_lines(<file> <out>): the meaningful lines of a layer list, with
# their comments and surplus blanks taken away: the lines the build reads,
# and the lines docs/architecture.md must show (kiln_meaningful_lines does
# the same for lines already read).
function(kiln_layer_lines file out)
  file(STRINGS ${file} raw)
  kiln_meaningful_lines(lines ${raw})
  set(${out} ${lines} PARENT_SCOPE)
endfunction()

function(kiln_meaningful_lines out)
  set(lines)
  foreach(line IN LISTS ARGN)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(REGEX REPLACE "[ \t]+" " " line "${line}")
    string(STRIP "${line}" line)
    if(NOT line STREQUAL "")
      list(APPEND lines "${line}")
    endif()
  endforeach()
  set(${out} ${lines} PARENT_SCOPE)
endfunction()

function(kiln_read_layers file floors_out layers_out above_out)
  kiln_layer_lines(${file} lines)
  set(floors)
  set(layers)
  set(above)
  foreach(line IN LISTS lines)
    set(is_above OFF)
    if(line MATCHES "^above:(.*)$")
      set(is_above ON)
      string(STRIP "${CMAKE_MATCH_1}" line)
    elseif(NOT line MATCHES "^[A-Za-z0-9_./ -]+$")
      message(FATAL_ERROR "${file}: cannot read the line \"${line}\"")
    endif()
    string(REPLACE " " ";" folders "${line}")
    foreach(folder IN LISTS folders)
      if(folder IN_LIST layers OR folder IN_LIST above)
        message(FATAL_ERROR "${file}: names ${folder} twice")
      endif()
    endforeach()
    if(is_above)
      list(APPEND above ${folders})
    else()
      list(APPEND layers ${folders})
      string(REPLACE " " "," floor "${line}")
      list(APPEND floors "${floor}")
    endif()
  endforeach()
  set(${floors_out} ${floors} PARENT_SCOPE)
  set(${layers_out} ${layers} PARENT_SCOPE)
  set(${above_out} ${above} PARENT_SCOPE)
endfunction()
