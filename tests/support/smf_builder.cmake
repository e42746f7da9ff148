# Test helpers that build MIDI file bytes; included by every test or benchmark folder using it.
include_guard(GLOBAL)
add_library(brisola_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/smf_builder.cpp)
target_include_directories(brisola_test_support PUBLIC ${PROJECT_SOURCE_DIR})
