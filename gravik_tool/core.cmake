# The setting tool's core: command and page-state records, the page base
# class and the USB command link. Included by gravik_tool/CMakeLists.txt.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets)

add_library(morvu_gravik_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/el_cmd.h
  ${CMAKE_CURRENT_LIST_DIR}/app_info.h
  ${CMAKE_CURRENT_LIST_DIR}/app_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cl_base_widget.h
  ${CMAKE_CURRENT_LIST_DIR}/cl_base_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cl_page_fit.h
  ${CMAKE_CURRENT_LIST_DIR}/cl_page_fit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_scale.h
  ${CMAKE_CURRENT_LIST_DIR}/screen_scale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cl_uvc_controller.h
  ${CMAKE_CURRENT_LIST_DIR}/cl_uvc_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cl_uvc_manager.h
  ${CMAKE_CURRENT_LIST_DIR}/cl_uvc_manager.cpp)
target_link_libraries(morvu_gravik_core
  PUBLIC Qt5::Core Qt5::Gui Qt5::Widgets pemrol morvu_common morvu_platform_devices)
