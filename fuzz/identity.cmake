vellmora_fuzz_target(fuzz_deviceinfo
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/identity/deviceinfo_fuzz.cpp
  LIBS vellmora_core
  SEEDS ${VELLMORA_JSON_SEEDS})
