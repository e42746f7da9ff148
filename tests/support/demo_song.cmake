# make_demo_song: writes assets/demo.mid (see assets/README.md).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/smf_builder.cmake)
add_executable(make_demo_song ${CMAKE_CURRENT_LIST_DIR}/make_demo_song.cpp)
target_link_libraries(make_demo_song PRIVATE brisola_test_support brisola_sequencer_smf)
