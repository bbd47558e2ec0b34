# vellmora_fuzz_target(NAME SOURCES ... LIBS ...): a libFuzzer target built when the
# compiler is clang; the test command runs each one briefly.
# Fuzz targets exist only in a build configured with -DVELLMORA_FUZZ=ON and clang
# (scripts/test.sh makes one in build-fuzz); they are then registered as short CTest runs.
function(vellmora_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
  if(NOT VELLMORA_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS} vellmora_settings)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME fuzz.${name}
           COMMAND ${name} -max_total_time=${VELLMORA_FUZZ_SECONDS} -rss_limit_mb=512
                   -malloc_limit_mb=256 -timeout=10 ${corpus} ${F_SEEDS})
endfunction()

# vellmora_add_tests(TARGET SOURCES ...): adds sources to a layer's test executable.
# The executables themselves are created in tests/CMakeLists.txt.
