# Small programs the comparison runs: our open through the command strings, the peers'
# readers (libsmf, FluidSynth's player) on the same files, and the click's reference render.
if(BRISOLA_BENCH)
  add_executable(open_probe ${CMAKE_CURRENT_LIST_DIR}/open_probe.cpp)
  target_link_libraries(open_probe PRIVATE brisola_mci)
  pkg_check_modules(LIBSMF IMPORTED_TARGET smf)
  if(LIBSMF_FOUND)
    add_executable(peer_load ${CMAKE_CURRENT_LIST_DIR}/peer_load.cpp)
    target_link_libraries(peer_load PRIVATE PkgConfig::LIBSMF PkgConfig::FLUIDSYNTH)
    target_include_directories(peer_load PRIVATE ${PROJECT_SOURCE_DIR})
  endif()
  add_executable(click_reference ${CMAKE_CURRENT_LIST_DIR}/click_reference.cpp)
  target_link_libraries(click_reference PRIVATE brisola_bench_inputs PkgConfig::FLUIDSYNTH)
endif()
