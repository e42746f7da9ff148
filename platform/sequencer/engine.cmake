# The MIDI engine: scheduler, synth, outputs and the sequencer device.
add_library(brisola_sequencer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/synth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/synth_sound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/soundfont_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scheduler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/soundfont.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sequencer_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_soundfont.cpp
  ${CMAKE_CURRENT_LIST_DIR}/song_presets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/soundfont_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wav_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio_driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/null_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_ahead.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_open.cpp)
target_include_directories(brisola_sequencer PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(brisola_sequencer PUBLIC brisola_sequencer_smf PkgConfig::FLUIDSYNTH
  Threads::Threads)
