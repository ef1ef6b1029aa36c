# The settings file and the recent-files list: Qt Core and SimpleIni, no window.
find_package(Qt6 REQUIRED COMPONENTS Core)
find_path(SIMPLEINI_INCLUDE_DIR SimpleIni.h REQUIRED)
# Debian's header leaves the template bodies to the library, which holds the
# instantiations the byte-string store needs.
find_library(SIMPLEINI_LIBRARY simpleini REQUIRED)

add_library(qdx_settings STATIC
  settings_file.h settings_file.cpp
  recent_files.h recent_files.cpp)
target_include_directories(qdx_settings PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_include_directories(qdx_settings SYSTEM PRIVATE ${SIMPLEINI_INCLUDE_DIR})
# Only the byte-string store is used (values become QString here), so no
# wide-character converter: SimpleIni then needs no ConvertUTF sources.
target_compile_definitions(qdx_settings PRIVATE SI_NO_CONVERSION)
target_link_libraries(qdx_settings PUBLIC Qt6::Core PRIVATE ${SIMPLEINI_LIBRARY} qdx_rules qdx_files qdx_warnings)

# Windows colours shown as palette colours (Qt Gui), for the window.
if(QDX_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Gui)
  add_library(qdx_windows_colour STATIC windows_colour.h windows_colour.cpp)
  target_include_directories(qdx_windows_colour PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(qdx_windows_colour PUBLIC Qt6::Gui PRIVATE qdx_warnings)
endif()
