vellmora_fuzz_target(fuzz_pairlink
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/net/pairlink_fuzz.cpp
  LIBS vellmora_core)

# Only the header-only JSON helpers: no need for the whole core library.
vellmora_fuzz_target(fuzz_jsonbody
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/net/jsonbody_fuzz.cpp
  LIBS Qt6::Core nlohmann_json::nlohmann_json
  SEEDS ${VELLMORA_JSON_SEEDS})

vellmora_fuzz_target(fuzz_prepareupload
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/net/prepareupload_fuzz.cpp
  LIBS vellmora_core
  SEEDS ${VELLMORA_JSON_SEEDS})

# The request parser alone, against Beast's: no need for the whole core library.
vellmora_fuzz_target(fuzz_requesthead
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/net/requesthead_fuzz.cpp
          ${PROJECT_SOURCE_DIR}/src/core/http/requesthead.cpp
          ${PROJECT_SOURCE_DIR}/src/core/http/requestparser.cpp
  LIBS Qt6::Core Boost::headers
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/requesthead)

# The pair request body with and without a client certificate.
vellmora_fuzz_target(fuzz_pairrequest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/net/pairrequest_fuzz.cpp
  LIBS vellmora_core
  SEEDS ${VELLMORA_JSON_SEEDS})
