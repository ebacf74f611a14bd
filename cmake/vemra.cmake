# Helpers shared by the component and test folders.

# vemra_component(NAME SOURCES... [DEPS ...]) — a static library of our own code.
function(vemra_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY VEMRA_COMPONENT_TARGETS ${name})
  if(NOT ARG_SOURCES)
    # A component with no sources yet still names its include path and dependencies.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE vemra_warnings)
endfunction()

# vemra_test(NAME SOURCES... DEPS ...) — one GoogleTest executable, each test case a ctest test.
function(vemra_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main vemra_warnings)
  target_compile_definitions(${name} PRIVATE VEMRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             VEMRA_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0")
endfunction()

# vemra_fuzz_target(NAME SOURCES... DEPS ...) — a libFuzzer target, built only with VEMRA_FUZZ.
function(vemra_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT VEMRA_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# ---- What each folder of src/ may include ----
# vemra_allow_includes(FOLDER [ALLOWED...]) — one line per component or sub-folder: the code in
# src/FOLDER may include headers of its own folder and below, and of each ALLOWED entry (a folder
# of src/, with everything below it, or one header, "render/render_error.h"). A file is held to
# the rule of the nearest folder above it that has one; a file under no rule, or an include that
# its rule does not allow, fails the build (the check runs before any component compiles).
function(vemra_allow_includes folder)
  string(REPLACE ";" "," allowed "${ARGN}")
  set_property(GLOBAL APPEND PROPERTY VEMRA_INCLUDE_RULES "${folder}=${allowed}")
endfunction()

# Called once after every component is added: the check target that every component waits for.
function(vemra_check_includes)
  get_property(rules GLOBAL PROPERTY VEMRA_INCLUDE_RULES)
  get_property(targets GLOBAL PROPERTY VEMRA_COMPONENT_TARGETS)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.h
       ${PROJECT_SOURCE_DIR}/src/*.cpp)
  set(list_file ${PROJECT_BINARY_DIR}/include_check/inputs.cmake)
  set(stamp ${PROJECT_BINARY_DIR}/include_check/checked.stamp)
  file(CONFIGURE OUTPUT ${list_file}
       CONTENT "set(VEMRA_INCLUDE_RULES [[${rules}]])\nset(VEMRA_SOURCES [[${sources}]])\n")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DINPUTS=${list_file} -DROOT=${PROJECT_SOURCE_DIR}/src
            -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${sources} ${list_file} ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking that each folder includes only what it declares"
    VERBATIM)
  add_custom_target(vemra-include-check DEPENDS ${stamp})
  foreach(target IN LISTS targets)
    add_dependencies(${target} vemra-include-check)
  endforeach()
endfunction()
