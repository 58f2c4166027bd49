# The tab strip: the row of document tabs. Included from documents/CMakeLists.txt.
# Its images (the document image and the close glyph) come from the program's icons.

add_library(tavolin_tabstrip STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tabstrip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tabstrip.h)
target_include_directories(tavolin_tabstrip PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tavolin_tabstrip PUBLIC tavolin_icons Qt6::Widgets)
tavolin_warnings(tavolin_tabstrip)
