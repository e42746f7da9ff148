# Choosing a SoundFont while a song plays: time to the new sound and memory of the overlap.
if(BRISOLA_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(bench_soundfont ${CMAKE_CURRENT_LIST_DIR}/soundfont_bench.cpp)
  target_link_libraries(bench_soundfont PRIVATE brisola_sequencer brisola_bench_inputs
                        benchmark::benchmark)
endif()
