# The generated songs of the comparison, and the program that writes them.
if(BRISOLA_BENCH)
  include(${PROJECT_SOURCE_DIR}/tests/support/smf_builder.cmake)
  add_library(brisola_bench_inputs STATIC ${CMAKE_CURRENT_LIST_DIR}/bench_inputs.cpp)
  target_include_directories(brisola_bench_inputs PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(brisola_bench_inputs PUBLIC brisola_test_support)
  add_executable(make_inputs ${CMAKE_CURRENT_LIST_DIR}/make_inputs.cpp)
  target_link_libraries(make_inputs PRIVATE brisola_bench_inputs)
endif()
