# The program's icons: SVG drawings in a resource, for the tab strip and the ribbon.
# Included from documents/CMakeLists.txt.

add_library(tavolin_icons STATIC
  ${CMAKE_CURRENT_LIST_DIR}/icons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icons.h
  ${CMAKE_CURRENT_LIST_DIR}/icons.qrc)
target_include_directories(tavolin_icons PUBLIC ${PROJECT_SOURCE_DIR})
# The SVG icon engine is a plugin of Qt SVG, loaded at run time.
target_link_libraries(tavolin_icons PUBLIC tavolin_theme Qt6::Gui Qt6::Svg)
tavolin_warnings(tavolin_icons)
