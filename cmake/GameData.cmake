# The game's hand-written data files, placed beside the program at every
# build in which one of them changed.
#
# Every file under data/ is copied into ${KILN_GAME_DATA_DIR} (the program's
# "data" folder, build/main/data), except data/config/, which holds the
# configuration files the program reads from "config" beside itself
# (build/main/config). Generated data (tools/make_game_data) goes into the
# same folders; its target joins `game_data` with add_dependencies.
#
# kiln_use_game_data(<target>) makes a target build after the data and gives
# it KILN_PROGRAM_DIR and KILN_GAME_DATA_DIR as compile definitions.

set(KILN_PROGRAM_DIR ${CMAKE_BINARY_DIR}/main)
set(KILN_GAME_DATA_DIR ${KILN_PROGRAM_DIR}/data)

file(GLOB_RECURSE kiln_data_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/data ${CMAKE_SOURCE_DIR}/data/*)
set(kiln_data_outputs)
foreach(relative IN LISTS kiln_data_files)
  if(relative MATCHES "^config/")
    set(target_file ${KILN_PROGRAM_DIR}/${relative})
  else()
    set(target_file ${KILN_GAME_DATA_DIR}/${relative})
  endif()
  add_custom_command(OUTPUT ${target_file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/${relative} ${target_file}
    DEPENDS ${CMAKE_SOURCE_DIR}/data/${relative}
    VERBATIM)
  list(APPEND kiln_data_outputs ${target_file})
endforeach()
# The music tracks, synthesised by tools/game_data (make_music) into the
# data folder's music/ beside data/music/playlist.txt.
set(kiln_music_tracks ${KILN_GAME_DATA_DIR}/music/meadow.wav ${KILN_GAME_DATA_DIR}/music/brook.wav)
add_custom_command(OUTPUT ${kiln_music_tracks}
  COMMAND make_music ${KILN_GAME_DATA_DIR}/music
  DEPENDS make_music
  VERBATIM)
list(APPEND kiln_data_outputs ${kiln_music_tracks})
add_custom_target(game_data ALL DEPENDS ${kiln_data_outputs})

function(kiln_use_game_data target)
  add_dependencies(${target} game_data)
  target_compile_definitions(${target} PRIVATE
    KILN_PROGRAM_DIR="${KILN_PROGRAM_DIR}"
    KILN_GAME_DATA_DIR="${KILN_GAME_DATA_DIR}")
endfunction()
