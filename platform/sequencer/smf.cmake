# The Standard MIDI File reader and the in-memory song store.
add_library(brisola_sequencer_smf STATIC
  ${CMAKE_CURRENT_LIST_DIR}/riff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/smf_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/song_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/song_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/song_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/synth_state_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chase_index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tempo_map.cpp)
target_include_directories(brisola_sequencer_smf PUBLIC ${PROJECT_SOURCE_DIR})
