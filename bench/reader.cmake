# Open time, memory and seek latency of the MIDI file reader on dense generated songs.
if(BRISOLA_BENCH)
  find_package(benchmark REQUIRED)
  include(${PROJECT_SOURCE_DIR}/tests/support/smf_builder.cmake)
  add_executable(bench_reader ${CMAKE_CURRENT_LIST_DIR}/reader_bench.cpp)
  target_link_libraries(bench_reader PRIVATE brisola_sequencer_smf brisola_test_support
                        benchmark::benchmark)
endif()
