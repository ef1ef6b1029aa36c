# Desktop integration, manual pages and shell completion, installed beside
# the programs, and the Debian package CPack builds from the same rules.
# qdx and qdxtool install themselves (app/CMakeLists.txt, cli/CMakeLists.txt).

set(QDX_PACKAGING_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QDX_PACKAGING_BINARY_DIR ${CMAKE_BINARY_DIR}/packaging)
set(qdx_packaging_outputs)

# The container file type, by content and by name, for every desktop.
install(FILES ${QDX_PACKAGING_SOURCE_DIR}/qdx.mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME qdx.xml)

install(FILES ${QDX_PACKAGING_SOURCE_DIR}/qdxtool.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME qdxtool)

# Manual pages: the version filled in, compressed as Debian ships them.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(qdx_man_pages qdxtool)
if(QDX_GUI)
  list(APPEND qdx_man_pages qdx)
endif()
foreach(page IN LISTS qdx_man_pages)
  set(page_file ${QDX_PACKAGING_BINARY_DIR}/man/${page}.1)
  configure_file(${QDX_PACKAGING_SOURCE_DIR}/${page}.1.in ${page_file} @ONLY)
  # -n keeps the build time out of the file, so rebuilt packages are identical.
  add_custom_command(OUTPUT ${page_file}.gz
    COMMAND ${GZIP_EXECUTABLE} -9 -n -f -k ${page_file}
    DEPENDS ${page_file}
    COMMENT "Compressing the manual page ${page}(1)"
    VERBATIM)
  list(APPEND qdx_packaging_outputs ${page_file}.gz)
  install(FILES ${page_file}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The window's menu entry and its icon: the drawing, and pictures of it in the
# sizes desktops look for first.
if(QDX_GUI)
  # The entry names the program by its full installed path, known only when
  # installing (cmake --install --prefix, CPack's /usr): a prefix such as
  # ~/.local whose bin folder is not on PATH still starts the right program.
  install(CODE "
    set(QDX_INSTALLED_BINDIR \"\${CMAKE_INSTALL_PREFIX}\")
    cmake_path(APPEND QDX_INSTALLED_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(entry \"\${CMAKE_INSTALL_PREFIX}\")
    cmake_path(APPEND entry \"${CMAKE_INSTALL_DATADIR}\" applications qdx.desktop)
    set(entry \"\$ENV{DESTDIR}\${entry}\")
    message(STATUS \"Installing: \${entry}\")
    configure_file(\"${QDX_PACKAGING_SOURCE_DIR}/qdx.desktop.in\" \"\${entry}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${entry}\")
  ")
  install(FILES ${QDX_PACKAGING_SOURCE_DIR}/qdx.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  find_program(RSVG_CONVERT_EXECUTABLE rsvg-convert REQUIRED)
  foreach(size 16 22 24 32 48 64 128 256)
    set(picture ${QDX_PACKAGING_BINARY_DIR}/icons/${size}/qdx.png)
    add_custom_command(OUTPUT ${picture}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${QDX_PACKAGING_BINARY_DIR}/icons/${size}
      COMMAND ${RSVG_CONVERT_EXECUTABLE} --width=${size} --height=${size}
              --output=${picture} ${QDX_PACKAGING_SOURCE_DIR}/qdx.svg
      DEPENDS ${QDX_PACKAGING_SOURCE_DIR}/qdx.svg
      COMMENT "Drawing the ${size}x${size} icon"
      VERBATIM)
    list(APPEND qdx_packaging_outputs ${picture})
    install(FILES ${picture}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()

add_custom_target(qdx_packaging_files ALL DEPENDS ${qdx_packaging_outputs})

# The user guide and its pictures.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/USER-GUIDE.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/user-guide
        DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.png")

# The Debian package. The shared-mime-info, desktop-file-utils and icon-cache
# packages refresh their caches through dpkg triggers, so it needs no scripts.
set(QDX_PACKAGE_MAINTAINER "qdx-tools <qdx-tools@users.noreply.github.com>"
    CACHE STRING "Maintainer named in the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qdx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor and converter for QDX containers")
set(CPACK_PACKAGE_DESCRIPTION
  "A QDX container holds one file, usually a page of an embedded device's web
interface, compressed as a zlib stream behind a 9-byte header and before a
2-byte trailer. qdx opens containers and plain HTML or text files in an
editor, saves them back as either, converts whole folders to and from
containers, and previews pages in the web browser. qdxtool does the
conversions from the command line and tells sound containers from damaged ones.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QDX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QDX_WEB_PAGE_ADDRESS})
# dpkg-shlibdeps names the packages of the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build[^/]*/")
include(CPack)
