# Widget tests of the tab strip. Included from tests/documents/CMakeLists.txt.

add_executable(tst_tabstrip ${CMAKE_CURRENT_LIST_DIR}/tst_tabstrip.cpp)
target_link_libraries(tst_tabstrip PRIVATE tavolin_tabstrip Qt6::Test)
tavolin_warnings(tst_tabstrip)
add_test(NAME tst_tabstrip COMMAND tst_tabstrip)
set_tests_properties(tst_tabstrip PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
