# Writes the header with the source revision the program is built from; rewrites it only when it
# changed, so that an unchanged revision rebuilds nothing. Run as:
# cmake -DSOURCE_DIR=<repo> -DOUT=<build_revision.h> -P build_revision.cmake
cmake_minimum_required(VERSION 3.25)
set(commit "")
set(modified "false")
find_program(GIT git)
if(GIT)
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --short=7 HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE rev_failed)
  if(rev_failed)
    set(commit "")
  else()
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT changes STREQUAL "")
      set(modified "true")
    endif()
  endif()
endif()
set(text "// Generated at build time by cmake/build_revision.cmake.\n#pragma once\n#define VEMRA_COMMIT \"${commit}\"\n#define VEMRA_MODIFIED ${modified}\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
