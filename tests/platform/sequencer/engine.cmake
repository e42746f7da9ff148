brisola_add_test(NAME sequencer_engine_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/scheduler_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/device_test.cpp
  LIBS brisola_sequencer)
