brisola_add_test(NAME sequencer_engine_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/scheduler_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chase_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/device_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/audio_output_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render_ahead_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_playback_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/soundfont_preload_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/soundfont_choice_test.cpp
  LIBS brisola_sequencer brisola_test_support)
target_sources(sequencer_engine_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/audio_device_test.cpp)

# Real sound through a PulseAudio null sink; skipped where PulseAudio is not installed.
add_test(NAME sequencer_engine_hear_test
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/hear_test.sh $<TARGET_FILE:sequencer_engine_tests>)
set_tests_properties(sequencer_engine_hear_test PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)

# The sound comes back after a real sound server stalls or restarts, and the console tool
# exits while it is frozen; skipped where PulseAudio is not installed.
add_test(NAME sequencer_recovery_test
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/recovery_test.sh $<TARGET_FILE:brisola-mci>
          /usr/share/sounds/sf2/TimGM6mb.sf2)
set_tests_properties(sequencer_recovery_test PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
