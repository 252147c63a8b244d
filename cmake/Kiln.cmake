# Build helpers shared by every folder.
#
# kiln_library(<target> [WHOLE_ARCHIVE] [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
#   One static library made of the .cpp files of the calling folder (not its
#   subfolders). Includes are written from the source root: "platform/text.h".
#   WHOLE_ARCHIVE marks a library whose objects register themselves at static
#   initialisation; every executable linking it keeps all of its objects.
#
# kiln_compile_alone(<files>...)
#   Files of the calling folder that compile on their own rather than in the
#   library's unity batches: their file-local names clash with a neighbour's.
#
# kiln_test(<target> [OPTIMISED] [DEPS <targets>...])
#   One GoogleTest executable made of the .cpp files of the calling folder,
#   registered with CTest suite by suite, run headless. The test bodies are
#   compiled unoptimised; OPTIMISED keeps them optimised (-O1): for tests
#   that run reference rules pixel by pixel themselves.

find_package(GTest REQUIRED)
include(GoogleTest)
include(${CMAKE_CURRENT_LIST_DIR}/TestSuites.cmake)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# Outside libraries, all from Debian packages, as imported targets:
# PkgConfig::SDL2, ::ZLIB, ::PNG, ::JPEG, ::OPENJP2, ::VORBISIDEC,
# ::FREETYPE, ::FONTCONFIG, ::MPG123, ::OPENMPT, ::PIXMAN (benchmarks only).
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng16)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(VORBISIDEC REQUIRED IMPORTED_TARGET vorbisidec)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(PIXMAN IMPORTED_TARGET pixman-1)
# libunwind: headers only. The core library's crash handling loads the
# library at run time (never linked: its exception-handling entry points
# would replace the compiler's for the whole program).
pkg_check_modules(UNWIND REQUIRED libunwind)
find_package(Boost REQUIRED)

# The headers nearly every file reads, precompiled once per target
# (KILN_PRECOMPILE_HEADERS): parsing them costs more than most files' own code.
set(KILN_COMMON_HEADERS
  <algorithm> <array> <cmath> <cstdint> <cstring> <functional> <map> <memory>
  <set> <string> <string_view> <utility> <vector>
  <boost/make_shared.hpp> <boost/shared_ptr.hpp>)

# kiln_precompile_headers(<target> <headers>...): the C++ files of <target>
# start from <headers> precompiled.
#
# The libraries share one precompiled form, and so do the tests
# (KILN_SHARE_PCH): building it once per target cost about three minutes of
# processor time per build. A shared form is taken as long as the macros it
# was made with are defined alike, which the common definitions below see
# to (a target's own path macros do not appear in these headers), and the
# options that change the language match: the host targets are built with
# the options of their kind (the libraries' fuzzing instrumentation, the
# tests' optimisation level); the tests kept optimised make their own.
set(KILN_SHARE_PCH OFF)
if(KILN_PRECOMPILE_HEADERS)
  set(KILN_SHARE_PCH ON)
  add_compile_definitions(BOOST_ALL_NO_LIB _REENTRANT)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch>)
  endif()
endif()

function(kiln_precompile_headers target)
  cmake_parse_arguments(ARG "" "SHARED_AS" "" ${ARGN})
  if(NOT KILN_PRECOMPILE_HEADERS)
    return()
  endif()
  if(KILN_SHARE_PCH AND ARG_SHARED_AS)
    set(host kiln_pch_${ARG_SHARED_AS})
    if(NOT TARGET ${host})
      message(FATAL_ERROR "${host} is not made yet")
    endif()
    target_precompile_headers(${target} REUSE_FROM ${host})
  else()
    foreach(header IN LISTS ARG_UNPARSED_ARGUMENTS)
      target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
  endif()
  # A file given its own options (an instruction set) cannot use headers
  # compiled without them; its options are set after the target is made.
  # (A deferred call reads its arguments when it runs: the name goes in now.)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL kiln_skip_pch_for_own_options [[${target}]])")
endfunction()

# The targets that hold the shared precompiled forms: a library's and a
# test's, each built with the flags of its kind from one empty file.
if(KILN_SHARE_PCH)
  set(kiln_pch_source ${CMAKE_BINARY_DIR}/kiln_pch_host.cpp)
  file(CONFIGURE OUTPUT ${kiln_pch_source} CONTENT "// Holds a precompiled header other targets reuse.\n")
  add_library(kiln_pch_library STATIC ${kiln_pch_source})
  kiln_precompile_headers(kiln_pch_library ${KILN_COMMON_HEADERS})
  add_library(kiln_pch_test STATIC ${kiln_pch_source})
  target_link_libraries(kiln_pch_test PRIVATE GTest::gtest)
  target_compile_options(kiln_pch_test PRIVATE -O0)
  kiln_precompile_headers(kiln_pch_test ${KILN_COMMON_HEADERS} <gtest/gtest.h>)
endif()

function(kiln_skip_pch_for_own_options target)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    get_source_file_property(options ${source} COMPILE_OPTIONS)
    get_source_file_property(flags ${source} COMPILE_FLAGS)
    if(options OR flags)
      set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

function(kiln_library target)
  cmake_parse_arguments(ARG "WHOLE_ARCHIVE" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    set_target_properties(${target} PROPERTIES KILN_WHOLE_ARCHIVE ${ARG_WHOLE_ARCHIVE})
    if(KILN_UNITY_LIBRARIES)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KILN_UNITY_BATCH_SIZE})
    endif()
    kiln_precompile_headers(${target} ${KILN_COMMON_HEADERS} SHARED_AS library)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

function(kiln_compile_alone)
  foreach(file IN LISTS ARGN)
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# Links libraries into an executable, keeping every object of the
# self-registering ones. An INTERFACE library that lists its libraries in
# the property KILN_MEMBERS (game_gui and its rooms) links each of them here.
function(kiln_link_executable target)
  foreach(lib IN LISTS ARGN)
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(members ${lib} KILN_MEMBERS)
      if(members)
        kiln_link_executable(${target} ${members})
        continue()
      endif()
    endif()
    set(whole OFF)
    if(type STREQUAL "STATIC_LIBRARY")
      get_target_property(whole ${lib} KILN_WHOLE_ARCHIVE)
    endif()
    if(whole)
      target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
    else()
      target_link_libraries(${target} PRIVATE ${lib})
    endif()
  endforeach()
endfunction()

function(kiln_test target)
  cmake_parse_arguments(ARG "OPTIMISED" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  kiln_link_executable(${target} ${ARG_DEPS} kiln_test_support)
  # The shared test entry makes every test headless and gives it a private
  # home; see tests/support/test_main.cpp.
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
  # Test files share most of their headers and the gtest machinery: compiled
  # in batches, each batch parses and instantiates them once. A file whose
  # names clash with a neighbour's is marked to compile alone (kiln_test_alone).
  if(KILN_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KILN_UNITY_BATCH_SIZE})
    set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp
      TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  target_link_libraries(${target} PRIVATE GTest::gtest)
  # The code under test keeps its optimisation; the test bodies themselves
  # (long chains of gtest macros) compile a fifth faster unoptimised than at
  # -O1 with gcc, a third with the checked build's clang. Those kept
  # optimised (-O1) make their own precompiled headers.
  if(ARG_OPTIMISED)
    target_compile_options(${target} PRIVATE -O1)
    kiln_precompile_headers(${target} ${KILN_COMMON_HEADERS} <gtest/gtest.h>)
  else()
    target_compile_options(${target} PRIVATE -O0)
    kiln_precompile_headers(${target} ${KILN_COMMON_HEADERS} <gtest/gtest.h> SHARED_AS test)
  endif()
  target_compile_definitions(${target} PRIVATE
    KILN_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    KILN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(KILN_CTEST_PER_TEST)
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  else()
    kiln_add_test_suites(${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
endfunction()
