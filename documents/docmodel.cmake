# The seam through which windows ask the user (message boxes, file dialogs, the input
# box); tests supply the answers.
add_library(tavolin_dialogs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dialogs.cpp ${CMAKE_CURRENT_LIST_DIR}/dialogs.h)
target_include_directories(tavolin_dialogs PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tavolin_dialogs PUBLIC tavolin_inputbox Qt6::Widgets)
tavolin_warnings(tavolin_dialogs)

# The document model's window-free rules.
add_library(tavolin_docmodel STATIC
  ${CMAKE_CURRENT_LIST_DIR}/docmodel.cpp ${CMAKE_CURRENT_LIST_DIR}/docmodel.h)
target_include_directories(tavolin_docmodel PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tavolin_docmodel PUBLIC tavolin_dialogs Qt6::Widgets)
tavolin_warnings(tavolin_docmodel)
