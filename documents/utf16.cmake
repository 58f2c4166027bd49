# UTF-8 <-> UTF-16 of the editor's text (QtCore only), shared by the editor control and
# the search engine; built in the core-only build too.
add_library(tavolin_utf16 STATIC ${CMAKE_CURRENT_LIST_DIR}/utf16.cpp ${CMAKE_CURRENT_LIST_DIR}/utf16.h)
target_include_directories(tavolin_utf16 PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tavolin_utf16 PUBLIC Qt6::Core)
tavolin_warnings(tavolin_utf16)
