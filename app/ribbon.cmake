# The program's icons (SVG drawings in a resource) and the ribbon widget.
# Included from app/CMakeLists.txt.

add_library(tavolin_icons STATIC
  ${CMAKE_CURRENT_LIST_DIR}/icons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icons.h
  ${CMAKE_CURRENT_LIST_DIR}/icons.qrc)
target_include_directories(tavolin_icons PUBLIC ${PROJECT_SOURCE_DIR})
# The SVG icon engine is a plugin of Qt SVG, loaded at run time.
target_link_libraries(tavolin_icons PUBLIC tavolin_theme Qt6::Gui Qt6::Svg)
tavolin_warnings(tavolin_icons)

add_library(tavolin_ribbon STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ribbon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ribbon_accessible.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ribbon.h)
target_link_libraries(tavolin_ribbon PUBLIC tavolin_icons tavolin_theme Qt6::Widgets)
tavolin_warnings(tavolin_ribbon)
