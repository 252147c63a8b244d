# kiln_add_test_suites(<target> WORKING_DIRECTORY <dir>)
#   Registers one CTest test per GoogleTest suite of <target>, named
#   "<target>:<suite>" and running "--gtest_filter=<suite>.*". The suites are
#   listed when CTest starts (the program must be built by then), like
#   gtest_discover_tests' PRE_TEST mode.
#
# A test per suite rather than per test: every test process pays for its
# start (and, in the checked build, the sanitizers' set-up and leak check at
# exit), which costs more than most tests themselves. Tests of one suite
# share a process; every test still gets the same fresh fixture.
#
# The longest suites start first: a clean build tree has no timings of an
# earlier run, and CTest would start them in the order listed, so that on a
# machine of two cores the last long suite ran alone at the end. Their rough
# costs in seconds (the checked build's on two cores, where timed, else
# scaled from the optimised build's) seed CTest's order; once a run has timed
# them, CTest's own figures take over.
set(KILN_LONG_TEST_SUITES
  KillMidSave=186 WholeGame=184 KillAfterAStep=150 GameScreenTest=130 TutorLessons=129
  EditorCommandsTest=119 EveryScreen=110 ProgramRunTest=105 LevelPlay/EveryPlayMode=102 SourceFaults=100
  LevelEditorTest=95 PlayFieldTest=90 CampaignMap=80 LevelPlay=70 LevelEditorSaves=65 GameData=60
  ImageLibDamagedFiles=60 Manager=55 MiniGameHost=50 MiniGamePlay=45
  CACHE INTERNAL "Long test suites and their costs")

function(kiln_add_test_suites target)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "" ${ARGN})
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"execute_process(COMMAND \"$<TARGET_FILE:${target}>\" --gtest_list_tests
                WORKING_DIRECTORY \"${ARG_WORKING_DIRECTORY}\"
                OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_QUIET)
if(NOT result EQUAL 0)
  # Not built, or it does not start: one failing test says so.
  add_test(\"${target}:NOT_LISTED\" \"$<TARGET_FILE:${target}>\" --gtest_list_tests)
else()
  set(costs \"${KILN_LONG_TEST_SUITES}\")
  string(REPLACE \"\\n\" \";\" lines \"\${listing}\")
  foreach(line IN LISTS lines)
    if(line MATCHES \"^([^ #][^ ]*)\\\\.\")
      set(suite \"\${CMAKE_MATCH_1}\")
      add_test(\"${target}:\${suite}\" \"$<TARGET_FILE:${target}>\" \"--gtest_filter=\${suite}.*\")
      set_tests_properties(\"${target}:\${suite}\" PROPERTIES WORKING_DIRECTORY \"${ARG_WORKING_DIRECTORY}\")
      foreach(entry IN LISTS costs)
        if(entry MATCHES \"^\${suite}=([0-9]+)$\")
          set_tests_properties(\"${target}:\${suite}\" PROPERTIES COST \"\${CMAKE_MATCH_1}\")
        endif()
      endforeach()
    endif()
  endforeach()
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
