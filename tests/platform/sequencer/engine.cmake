brisola_add_test(NAME sequencer_engine_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/scheduler_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/device_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_playback_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/soundfont_preload_test.cpp
  LIBS brisola_sequencer brisola_test_support)
target_sources(sequencer_engine_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/audio_device_test.cpp)

# Real sound through a PulseAudio null sink; skipped where PulseAudio is not installed.
add_test(NAME sequencer_engine_hear_test
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/hear_test.sh $<TARGET_FILE:sequencer_engine_tests>)
set_tests_properties(sequencer_engine_hear_test PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)

# The first note heard whole and on time through a PulseAudio null sink, as the console tool
# opens and plays at once, and again after the sound card slept.
add_test(NAME sequencer_first_note_test
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/first_note_test.sh $<TARGET_FILE:brisola-mci>)
set_tests_properties(sequencer_first_note_test PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 90)
