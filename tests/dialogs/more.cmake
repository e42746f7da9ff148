# The colour, font, printer and help members of the dialog object and its Action dispatcher.
include(${PROJECT_SOURCE_DIR}/tests/support/dialog_driver.cmake)
brisola_add_test(NAME dialogs_more_tests QT TIMEOUT 60
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/color_dialog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/font_dialog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/printer_dialog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/help_action_test.cpp
  LIBS brisola_dialogs brisola_dialog_driver)
