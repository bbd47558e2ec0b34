# WhatsApp backups come from outside: their header and the whole decryption path are fuzzed.
vellmora_fuzz_target(wa_crypt15_header_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wa_crypt15_header_fuzz.cpp
  LIBS vellmora_fuzz_pc)
vellmora_fuzz_target(wa_crypt15_decrypt_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wa_crypt15_decrypt_fuzz.cpp
  LIBS vellmora_fuzz_pc
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/wa_crypt15_decrypt)
