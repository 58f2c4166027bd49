# The ribbon widget (its icons come from documents/icons.cmake).
# Included from app/CMakeLists.txt.

add_library(tavolin_ribbon STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ribbon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ribbon_accessible.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ribbon.h)
target_link_libraries(tavolin_ribbon PUBLIC tavolin_icons tavolin_theme Qt6::Widgets)
tavolin_warnings(tavolin_ribbon)
