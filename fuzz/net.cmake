vellmora_fuzz_target(fuzz_pairlink
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/net/pairlink_fuzz.cpp
  LIBS vellmora_core)

vellmora_fuzz_target(fuzz_jsonbody
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/net/jsonbody_fuzz.cpp
  LIBS vellmora_core
  SEEDS ${VELLMORA_JSON_SEEDS})
