# vemra-blake3: the reference C implementation of BLAKE3 that Debian ships in librust-blake3-dev
# (its c/ folder), compiled here with the SIMD variants of the target; blake3_dispatch.c picks the
# widest one the CPU supports at run time. The intrinsics sources are used rather than the
# assembly ones so that no further language has to be enabled for the whole tree.
if(TARGET vemra-blake3)
  return()
endif()

file(GLOB blake3_candidate_dirs LIST_DIRECTORIES true /usr/share/cargo/registry/blake3-*/c)
find_path(BLAKE3_C_DIR NAMES blake3.h blake3_dispatch.c HINTS ${blake3_candidate_dirs} NO_DEFAULT_PATH)
if(NOT BLAKE3_C_DIR)
  message(FATAL_ERROR "The BLAKE3 C sources were not found: run scripts/setup.sh (librust-blake3-dev)")
endif()

add_library(vemra-blake3 STATIC
  ${BLAKE3_C_DIR}/blake3.c
  ${BLAKE3_C_DIR}/blake3_dispatch.c
  ${BLAKE3_C_DIR}/blake3_portable.c)
target_include_directories(vemra-blake3 SYSTEM PUBLIC ${BLAKE3_C_DIR})

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  target_sources(vemra-blake3 PRIVATE
    ${BLAKE3_C_DIR}/blake3_sse2.c
    ${BLAKE3_C_DIR}/blake3_sse41.c
    ${BLAKE3_C_DIR}/blake3_avx2.c
    ${BLAKE3_C_DIR}/blake3_avx512.c)
  # Each variant is built for its own instruction set; the dispatcher only calls it when the CPU
  # has that set.
  set_source_files_properties(${BLAKE3_C_DIR}/blake3_sse2.c PROPERTIES COMPILE_OPTIONS -msse2)
  set_source_files_properties(${BLAKE3_C_DIR}/blake3_sse41.c PROPERTIES COMPILE_OPTIONS -msse4.1)
  set_source_files_properties(${BLAKE3_C_DIR}/blake3_avx2.c PROPERTIES COMPILE_OPTIONS -mavx2)
  set_source_files_properties(${BLAKE3_C_DIR}/blake3_avx512.c
                              PROPERTIES COMPILE_OPTIONS "-mavx512f;-mavx512vl")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  target_sources(vemra-blake3 PRIVATE ${BLAKE3_C_DIR}/blake3_neon.c)
  target_compile_definitions(vemra-blake3 PRIVATE BLAKE3_USE_NEON=1)
else()
  target_compile_definitions(vemra-blake3 PRIVATE BLAKE3_NO_SSE2 BLAKE3_NO_SSE41 BLAKE3_NO_AVX2
                                                  BLAKE3_NO_AVX512)
endif()
