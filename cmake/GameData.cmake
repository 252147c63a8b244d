# The game's data beside the program: one step, the target `game_data`.
#
# tools/make_game_data builds the program's "data" folder
# (${KILN_GAME_DATA_DIR}, build/main/data) from data/: it copies the
# hand-written text files and generates every binary file from the recipes
# (data/recipes/, not copied); it runs again only when a source under data/
# or the tool changed, and leaves a stamp. data/config/ holds the
# configuration files the program reads from "config" beside itself
# (build/main/config); they are copied there file by file. The log's
# configuration, main/amber_vale.log.ini, goes beside the program itself.
#
# The tool writes its output into ${KILN_TEST_PROGRAM_DIR} (build/game_data:
# data/ and config/) and gives the program a copy. The program writes into
# its own folder (the properties at exit), so the tests never read it: they
# read the tool's output.
#
# kiln_use_game_data(<target>) makes a target build after the data and gives
# it, as compile definitions, KILN_PROGRAM_DIR and KILN_GAME_DATA_DIR (the
# tool's output, laid out as the program's folder) and KILN_PROGRAM_FILE
# (the program itself).

set(KILN_PROGRAM_DIR ${CMAKE_BINARY_DIR}/main)
set(KILN_GAME_DATA_DIR ${KILN_PROGRAM_DIR}/data)
set(KILN_TEST_PROGRAM_DIR ${CMAKE_BINARY_DIR}/game_data)
set(KILN_TEST_GAME_DATA_DIR ${KILN_TEST_PROGRAM_DIR}/data)

file(GLOB_RECURSE kiln_data_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/data ${CMAKE_SOURCE_DIR}/data/*)
set(kiln_data_outputs)
set(kiln_data_sources)
foreach(relative IN LISTS kiln_data_files)
  list(APPEND kiln_data_sources ${CMAKE_SOURCE_DIR}/data/${relative})
  if(relative MATCHES "^config/")
    foreach(folder IN ITEMS ${KILN_PROGRAM_DIR} ${KILN_TEST_PROGRAM_DIR})
      set(target_file ${folder}/${relative})
      add_custom_command(OUTPUT ${target_file}
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/${relative} ${target_file}
        DEPENDS ${CMAKE_SOURCE_DIR}/data/${relative}
        VERBATIM)
      list(APPEND kiln_data_outputs ${target_file})
    endforeach()
  endif()
endforeach()
foreach(folder IN ITEMS ${KILN_PROGRAM_DIR} ${KILN_TEST_PROGRAM_DIR})
  set(target_file ${folder}/amber_vale.log.ini)
  add_custom_command(OUTPUT ${target_file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/main/amber_vale.log.ini ${target_file}
    DEPENDS ${CMAKE_SOURCE_DIR}/main/amber_vale.log.ini
    VERBATIM)
  list(APPEND kiln_data_outputs ${target_file})
endforeach()
# The tool (a target of tools/) is known by the time the build is generated.
set(kiln_data_stamp ${KILN_PROGRAM_DIR}/game_data.stamp)
add_custom_command(
  OUTPUT ${kiln_data_stamp}
  COMMAND make_game_data ${CMAKE_SOURCE_DIR}/data ${KILN_TEST_GAME_DATA_DIR} ${KILN_GAME_DATA_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${kiln_data_stamp}
  DEPENDS make_game_data ${kiln_data_sources}
  COMMENT "Making the game's data"
  VERBATIM)
list(APPEND kiln_data_outputs ${kiln_data_stamp})
add_custom_target(game_data ALL DEPENDS ${kiln_data_outputs})

function(kiln_use_game_data target)
  add_dependencies(${target} game_data)
  target_compile_definitions(${target} PRIVATE
    KILN_PROGRAM_DIR="${KILN_TEST_PROGRAM_DIR}"
    KILN_GAME_DATA_DIR="${KILN_TEST_GAME_DATA_DIR}"
    KILN_PROGRAM_FILE="${KILN_PROGRAM_DIR}/amber_vale")
endfunction()
