include(GoogleTest)

# brisola_add_test(NAME name SOURCES ... LIBS ... [TIMEOUT seconds] [QT])
# One GoogleTest executable per library. Tests are discovered when ctest runs, not at build
# time, so discovery sees the test environment. QT tests get a main() that runs a
# QApplication on the offscreen platform unless a display platform is asked for.
function(brisola_add_test)
  cmake_parse_arguments(T "QT" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # own_config_home.cpp gives every test program a settings folder of its own.
  add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/own_config_home.cpp)
  if(T_QT)
    target_sources(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/qt_test_main.cpp)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Qt6::Widgets Qt6::Test)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE
    BRISOLA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    BRISOLA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
