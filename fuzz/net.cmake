vellmora_fuzz_target(fuzz_pairlink
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/net/pairlink_fuzz.cpp
  LIBS vellmora_core)
