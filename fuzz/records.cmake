vellmora_fuzz_target(fuzz_peerjson
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/records/peerjson_fuzz.cpp
  LIBS vellmora_core
  SEEDS ${VELLMORA_JSON_SEEDS})
