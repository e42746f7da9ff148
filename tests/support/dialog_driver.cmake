# brisola_dialog_driver: the test seam that answers modal Qt dialogs (tests/support).
include_guard(GLOBAL)
add_library(brisola_dialog_driver STATIC ${PROJECT_SOURCE_DIR}/tests/support/dialog_driver.cpp)
target_include_directories(brisola_dialog_driver PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(brisola_dialog_driver PUBLIC Qt6::Widgets Qt6::PrintSupport)
