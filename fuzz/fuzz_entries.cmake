# The fuzz targets' bodies as libraries, for the fuzzers and for the crash-replay test.
include_guard(GLOBAL)
include(${PROJECT_SOURCE_DIR}/tests/support/smf_builder.cmake)

add_library(brisola_fuzz_smf_entry STATIC ${CMAKE_CURRENT_LIST_DIR}/smf_entry.cpp)
target_link_libraries(brisola_fuzz_smf_entry PUBLIC brisola_sequencer_smf)

# The engine and the command-string interface join in once they are part of the build.
if(TARGET brisola_sequencer)
  add_library(brisola_fuzz_engine STATIC ${CMAKE_CURRENT_LIST_DIR}/fuzz_engine.cpp)
  target_link_libraries(brisola_fuzz_engine PUBLIC brisola_sequencer)
  target_compile_definitions(brisola_fuzz_smf_entry PRIVATE BRISOLA_FUZZ_WITH_ENGINE)
  target_link_libraries(brisola_fuzz_smf_entry PUBLIC brisola_fuzz_engine)
  add_library(brisola_fuzz_soundfont_entry STATIC ${CMAKE_CURRENT_LIST_DIR}/soundfont_entry.cpp)
  target_link_libraries(brisola_fuzz_soundfont_entry PUBLIC brisola_sequencer)
endif()
if(TARGET brisola_mci)
  add_library(brisola_fuzz_mci_entry STATIC ${CMAKE_CURRENT_LIST_DIR}/mci_entry.cpp)
  target_link_libraries(brisola_fuzz_mci_entry PUBLIC brisola_fuzz_engine brisola_mci
    brisola_test_support)
endif()
