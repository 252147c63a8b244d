# Refuses an include that runs back up between the rooms of a folder.
#   cmake -DROOT=<source root> -DFOLDER=gui -DROOMS=base,renderers,... -P CheckRoomOrder.cmake
# ROOMS lists the rooms lowest first (the folder's CMakeLists.txt passes its
# own list). A unit of a room may include headers of its own room and of the
# rooms before it. An include of a later room or of a folder that is no
# room, a unit left in FOLDER itself and a folder that is no room are
# reported, and the check fails.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT OR NOT FOLDER OR NOT ROOMS)
  message(FATAL_ERROR "CheckRoomOrder.cmake needs ROOT, FOLDER and ROOMS")
endif()
string(REPLACE "," ";" rooms "${ROOMS}")

set(faults "")
file(GLOB loose RELATIVE ${ROOT} ${ROOT}/${FOLDER}/*.h ${ROOT}/${FOLDER}/*.cpp)
foreach(file IN LISTS loose)
  string(APPEND faults "  ${file}: a unit outside the rooms\n")
endforeach()

file(GLOB entries LIST_DIRECTORIES true RELATIVE ${ROOT}/${FOLDER} ${ROOT}/${FOLDER}/*)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${ROOT}/${FOLDER}/${entry} AND NOT entry IN_LIST rooms)
    string(APPEND faults "  ${FOLDER}/${entry}/: a folder that is no room\n")
  endif()
endforeach()

set(rank 0)
foreach(room IN LISTS rooms)
  file(GLOB_RECURSE units RELATIVE ${ROOT} ${ROOT}/${FOLDER}/${room}/*.h ${ROOT}/${FOLDER}/${room}/*.cpp)
  list(SORT units)
  foreach(unit IN LISTS units)
    file(STRINGS ${ROOT}/${unit} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"${FOLDER}/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"${FOLDER}/([^\"]*)\".*$" "\\1" included "${line}")
      string(FIND "${included}" "/" slash)
      if(slash EQUAL -1)
        string(APPEND faults "  ${unit}: includes ${FOLDER}/${included}, outside the rooms\n")
        continue()
      endif()
      string(SUBSTRING "${included}" 0 ${slash} target_room)
      list(FIND rooms "${target_room}" target_rank)
      if(target_rank EQUAL -1)
        string(APPEND faults "  ${unit}: includes ${FOLDER}/${included}, in no room\n")
      elseif(target_rank GREATER rank)
        string(APPEND faults "  ${unit}: includes ${FOLDER}/${included}, of the higher room ${target_room}\n")
      endif()
    endforeach()
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that run against the room order of ${FOLDER}/ (${ROOMS}):\n${faults}")
endif()
list(LENGTH rooms count)
message(STATUS "${FOLDER}/: the includes of its ${count} rooms keep their order")
