# The xdg-activation protocol, which brings the window forward on a Wayland session
# with the token a launcher handed over. Included from app/CMakeLists.txt.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WaylandClient REQUIRED IMPORTED_TARGET wayland-client)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
if(NOT WAYLAND_PROTOCOLS_DIR)
  set(WAYLAND_PROTOCOLS_DIR /usr/share/wayland-protocols)
endif()
# Qt6::GuiPrivate (the platform interface headers) comes with Qt6::Gui.

set(xdg_activation_xml ${WAYLAND_PROTOCOLS_DIR}/staging/xdg-activation/xdg-activation-v1.xml)
set(xdg_activation_dir ${CMAKE_CURRENT_BINARY_DIR}/wayland)
add_custom_command(
  OUTPUT ${xdg_activation_dir}/xdg-activation-v1-client-protocol.h
         ${xdg_activation_dir}/xdg-activation-v1-protocol.c
  COMMAND ${CMAKE_COMMAND} -E make_directory ${xdg_activation_dir}
  COMMAND ${WAYLAND_SCANNER} client-header ${xdg_activation_xml}
          ${xdg_activation_dir}/xdg-activation-v1-client-protocol.h
  COMMAND ${WAYLAND_SCANNER} private-code ${xdg_activation_xml}
          ${xdg_activation_dir}/xdg-activation-v1-protocol.c
  DEPENDS ${xdg_activation_xml}
  VERBATIM)
add_library(tavolin_xdg_activation STATIC
  ${xdg_activation_dir}/xdg-activation-v1-client-protocol.h
  ${xdg_activation_dir}/xdg-activation-v1-protocol.c)
target_include_directories(tavolin_xdg_activation PUBLIC ${xdg_activation_dir})
target_link_libraries(tavolin_xdg_activation PUBLIC PkgConfig::WaylandClient)
set_target_properties(tavolin_xdg_activation PROPERTIES LINKER_LANGUAGE C)

target_link_libraries(tavolin_app PRIVATE tavolin_xdg_activation Qt6::GuiPrivate)
