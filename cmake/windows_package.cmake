# The Windows download: one ZIP per architecture with qdxtool.exe, the codec
# DLL, its import library and header, the manual page as text and the licence.
set(QDX_MANUAL_TEXT "" CACHE FILEPATH "qdxtool's manual page rendered as text, for the ZIP")
if(QDX_MANUAL_TEXT)
  install(FILES ${QDX_MANUAL_TEXT} DESTINATION . RENAME qdxtool.txt)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/LICENSE)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME qdx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME windows-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
