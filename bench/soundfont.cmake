# Choosing a SoundFont while a song plays: time to the new sound and memory of the overlap.
if(BRISOLA_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(bench_soundfont ${CMAKE_CURRENT_LIST_DIR}/soundfont_bench.cpp)
  target_link_libraries(bench_soundfont PRIVATE brisola_sequencer brisola_bench_inputs
                        benchmark::benchmark)
endif()

# From nothing to the dense piece ready to play: SoundFont and song.
if(BRISOLA_BENCH)
  add_executable(bench_ready ${CMAKE_CURRENT_LIST_DIR}/ready_bench.cpp)
  target_link_libraries(bench_ready PRIVATE brisola_sequencer brisola_bench_inputs
                        benchmark::benchmark)
endif()
