# The document model's window-free rules.
add_library(tavolin_docmodel STATIC
  ${CMAKE_CURRENT_LIST_DIR}/docmodel.cpp ${CMAKE_CURRENT_LIST_DIR}/docmodel.h)
target_include_directories(tavolin_docmodel PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tavolin_docmodel PUBLIC Qt6::Widgets)
tavolin_warnings(tavolin_docmodel)
