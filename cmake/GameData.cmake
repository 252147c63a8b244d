# The game's data beside the program: one step, the target `game_data`.
#
# tools/make_game_data builds the program's "data" folder
# (${KILN_GAME_DATA_DIR}, build/main/data) from data/: it copies the
# hand-written text files and generates every binary file from the recipes
# (data/recipes/, not copied); it runs again only when a source under data/
# or the tool changed, and leaves a stamp. data/config/ holds the
# configuration files the program reads from "config" beside itself
# (build/main/config); they are copied there file by file.
#
# kiln_use_game_data(<target>) makes a target build after the data and gives
# it KILN_PROGRAM_DIR and KILN_GAME_DATA_DIR as compile definitions.

set(KILN_PROGRAM_DIR ${CMAKE_BINARY_DIR}/main)
set(KILN_GAME_DATA_DIR ${KILN_PROGRAM_DIR}/data)

file(GLOB_RECURSE kiln_data_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/data ${CMAKE_SOURCE_DIR}/data/*)
set(kiln_data_outputs)
set(kiln_data_sources)
foreach(relative IN LISTS kiln_data_files)
  list(APPEND kiln_data_sources ${CMAKE_SOURCE_DIR}/data/${relative})
  if(relative MATCHES "^config/")
    set(target_file ${KILN_PROGRAM_DIR}/${relative})
    add_custom_command(OUTPUT ${target_file}
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/${relative} ${target_file}
      DEPENDS ${CMAKE_SOURCE_DIR}/data/${relative}
      VERBATIM)
    list(APPEND kiln_data_outputs ${target_file})
  endif()
endforeach()
# The tool (a target of tools/) is known by the time the build is generated.
set(kiln_data_stamp ${KILN_PROGRAM_DIR}/game_data.stamp)
add_custom_command(
  OUTPUT ${kiln_data_stamp}
  COMMAND make_game_data ${CMAKE_SOURCE_DIR}/data ${KILN_GAME_DATA_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${kiln_data_stamp}
  DEPENDS make_game_data ${kiln_data_sources}
  COMMENT "Making the game's data"
  VERBATIM)
list(APPEND kiln_data_outputs ${kiln_data_stamp})
add_custom_target(game_data ALL DEPENDS ${kiln_data_outputs})

function(kiln_use_game_data target)
  add_dependencies(${target} game_data)
  target_compile_definitions(${target} PRIVATE
    KILN_PROGRAM_DIR="${KILN_PROGRAM_DIR}"
    KILN_GAME_DATA_DIR="${KILN_GAME_DATA_DIR}")
endfunction()
