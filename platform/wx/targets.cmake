# platform_wx: the wxWidgets window (built from window_design/), dialogs, clipboard and the
# single-instance guard, the updater's window and the toolkit's start for the programs.
find_package(wxWidgets REQUIRED COMPONENTS stc adv core base)

add_library(platform_wx STATIC
    ${CMAKE_CURRENT_LIST_DIR}/wx_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wx_ui.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plain_text_box.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wx_dialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wx_single_instance.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wx_program.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wx_updater_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_dump.cpp)
kovrel_expose(platform_wx platform/wx)
target_include_directories(platform_wx SYSTEM PUBLIC ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(platform_wx PUBLIC ${wxWidgets_DEFINITIONS})
target_compile_options(platform_wx PUBLIC ${wxWidgets_CXX_FLAGS})
target_link_libraries(platform_wx PUBLIC window_design platform_core ${wxWidgets_LIBRARIES})
