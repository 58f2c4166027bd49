# Widget tests of the ribbon and the icons. Included from tests/app/CMakeLists.txt.

add_executable(tst_ribbon ${CMAKE_CURRENT_LIST_DIR}/tst_ribbon.cpp)
target_link_libraries(tst_ribbon PRIVATE tavolin_ribbon Qt6::Test)
tavolin_warnings(tst_ribbon)
add_test(NAME tst_ribbon COMMAND tst_ribbon)
set_tests_properties(tst_ribbon PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

add_executable(tst_ribbon_accessible ${CMAKE_CURRENT_LIST_DIR}/tst_ribbon_accessible.cpp)
target_link_libraries(tst_ribbon_accessible PRIVATE tavolin_ribbon Qt6::Test)
tavolin_warnings(tst_ribbon_accessible)
add_test(NAME tst_ribbon_accessible COMMAND tst_ribbon_accessible)
set_tests_properties(tst_ribbon_accessible PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
