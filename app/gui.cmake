# The window TForm1 (library qdx_gui) and the program qdx.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(qdx_gui STATIC
  qdx_gui_unit.h qdx_gui_unit.cpp
  documents.cpp
  settings.cpp
  editing.cpp find_dialog.h find_dialog.cpp text_search.h text_search.cpp
  preview.cpp
  batch.cpp
  document_text.h document_text.cpp
  environment.h environment.cpp
  qt_prompts.h qt_prompts.cpp
  tool_icons.h tool_icons.cpp
  prompts.h)
set_target_properties(qdx_gui PROPERTIES AUTOMOC ON)
target_include_directories(qdx_gui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(qdx_gui
  PUBLIC Qt6::Widgets qdx_codec qdx_rules qdx_files qdx_settings qdx_windows_colour
  PRIVATE qdx_warnings)
# The maker's web pages, as the Help menu opens them.
target_compile_definitions(qdx_gui PRIVATE
  "QDX_WEB_PAGE_ADDRESS=\"${QDX_WEB_PAGE_ADDRESS}\""
  "QDX_UPDATE_PAGE_ADDRESS=\"${QDX_UPDATE_PAGE_ADDRESS}\"")

add_executable(qdx qdx.cpp)
target_link_libraries(qdx PRIVATE qdx_gui qdx_warnings)
install(TARGETS qdx)
