# Knobset on Windows: a native Win32 window over the same launcher logic as
# the Qt build. Included by knobset/CMakeLists.txt when building for Windows.

add_library(knobset_core STATIC launcher.cpp platform_win32.cpp)
target_include_directories(knobset_core PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(knobset_core PUBLIC UNICODE _UNICODE NOMINMAX)
target_link_libraries(knobset_core PUBLIC shell32)

add_library(knobset_ui STATIC knobset_win32.cpp)
target_link_libraries(knobset_ui PUBLIC knobset_core gdiplus shlwapi ole32 gdi32 user32)

add_executable(Knobset WIN32 knobset_win32_main.cpp knobset_win32.rc)
target_link_libraries(Knobset PRIVATE knobset_ui)
# The resource script names its pictures relative to this folder.
target_include_directories(Knobset PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
install(TARGETS Knobset RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(TOOLKIT_BUILD_TESTS)
  add_executable(knobset_win32_test knobset_win32_test.cpp knobset_layout_test.cpp
    knobset_win32.rc)
  target_include_directories(knobset_win32_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(knobset_win32_test PRIVATE knobset_ui testsupport version GTest::gtest_main)
  target_compile_definitions(knobset_win32_test PRIVATE
    KNOBSET_TEST_BINARY_DIR="$<TARGET_FILE_DIR:knobset_win32_test>"
    KNOBSET_EXE="$<TARGET_FILE:Knobset>")
  add_dependencies(knobset_win32_test Knobset)
  gtest_discover_tests(knobset_win32_test)
endif()
