vellmora_fuzz_target(qvchat_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/qvchat_fuzz.cpp
  LIBS vellmora_fuzz_pc
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/qvchat)
