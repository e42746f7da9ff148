# The engine through the Device API: offline render throughput and seek-to-sound latency.
if(BRISOLA_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(bench_device ${CMAKE_CURRENT_LIST_DIR}/device_bench.cpp)
  target_link_libraries(bench_device PRIVATE brisola_sequencer brisola_bench_inputs
                        benchmark::benchmark)
endif()
