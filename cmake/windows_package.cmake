# The Windows download: one ZIP per architecture with qdxtool.exe, the codec
# DLL, its import library and header (cli/ and codec/ install those), the
# manual page as plain text, and the licence when there is one.
find_program(GROFF_EXECUTABLE groff REQUIRED)
set(qdx_manual_page ${CMAKE_BINARY_DIR}/man/qdxtool.1)
set(qdx_manual_text ${CMAKE_BINARY_DIR}/man/qdxtool.txt)
configure_file(${CMAKE_SOURCE_DIR}/packaging/qdxtool.1.in ${qdx_manual_page} @ONLY)
# -P-cbou: plain characters, no terminal escapes or overstriking.
add_custom_command(OUTPUT ${qdx_manual_text}
  COMMAND ${GROFF_EXECUTABLE} -man -Tutf8 -P-cbou ${qdx_manual_page} > ${qdx_manual_text}
  DEPENDS ${qdx_manual_page}
  COMMENT "Rendering the manual page qdxtool(1) as text")
add_custom_target(qdx_manual_text ALL DEPENDS ${qdx_manual_text})
install(FILES ${qdx_manual_text} DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(EXISTS ${CMAKE_SOURCE_DIR}/LICENSE)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_NAME qdx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME windows-${CMAKE_SYSTEM_PROCESSOR})
include(CPack)
