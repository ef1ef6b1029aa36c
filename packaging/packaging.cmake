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

# The date pages and the package changelog carry: the build's, or the one
# SOURCE_DATE_EPOCH names (string(TIMESTAMP) reads it), so that a rebuilt
# package can be identical.
string(TIMESTAMP QDX_BUILD_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP QDX_CHANGELOG_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)

# Compressed as Debian ships documentation; -n keeps the file's own time out.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
function(qdx_gzip file)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND ${GZIP_EXECUTABLE} -9 -n -f -k ${file}
    DEPENDS ${file}
    COMMENT "Compressing ${file}"
    VERBATIM)
endfunction()

# Manual pages: the version filled in, and the build date where the page
# leaves its .TH date empty.
set(qdx_man_pages qdxtool)
if(QDX_GUI)
  list(APPEND qdx_man_pages qdx)
endif()
foreach(page IN LISTS qdx_man_pages)
  set(page_source ${QDX_PACKAGING_SOURCE_DIR}/${page}.1.in)
  set(page_file ${QDX_PACKAGING_BINARY_DIR}/man/${page}.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page_source})
  file(READ ${page_source} page_text)
  string(REGEX REPLACE "^(\\.TH [^ \n]+ [0-9]+ )\"\"" "\\1\"${QDX_BUILD_DATE}\"" page_text "${page_text}")
  file(CONFIGURE OUTPUT ${page_file} CONTENT "${page_text}" @ONLY)
  qdx_gzip(${page_file})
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

  # <prefix>/share/qdx/ beside the program's folder is how qdx tells an
  # installed copy, whose settings belong to the user, from one run where it
  # was built or unpacked.
  install(FILES ${QDX_PACKAGING_SOURCE_DIR}/installed-marker.txt
          DESTINATION ${CMAKE_INSTALL_DATADIR}/qdx RENAME README)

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

# The user guide and its pictures.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/USER-GUIDE.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/user-guide
        DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.png")

# The licence as Debian's machine-readable copyright file: the holder and year
# from LICENSE's copyright line, its text as the Expat licence (Debian's name
# for MIT).
set(QDX_PACKAGE_MAINTAINER "qdx-tools <qdx-tools@users.noreply.github.com>"
    CACHE STRING "Maintainer named in the Debian package")
set(license_file ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license_file})
file(READ ${license_file} license_text)
if(NOT license_text MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE has no line 'Copyright (c) YEAR HOLDER' before its text")
endif()
set(QDX_COPYRIGHT ${CMAKE_MATCH_1})
# Each line of the text indented by one space, each empty line a lone ".".
string(REGEX REPLACE "\n\n" "\n.\n" license_body "${CMAKE_MATCH_2}")
string(REGEX REPLACE "\n" "\n " QDX_LICENSE_BODY " ${license_body}")
configure_file(${QDX_PACKAGING_SOURCE_DIR}/copyright.in ${QDX_PACKAGING_BINARY_DIR}/copyright @ONLY)
install(FILES ${QDX_PACKAGING_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package's changelog.
configure_file(${QDX_PACKAGING_SOURCE_DIR}/changelog.in ${QDX_PACKAGING_BINARY_DIR}/changelog @ONLY)
qdx_gzip(${QDX_PACKAGING_BINARY_DIR}/changelog)
list(APPEND qdx_packaging_outputs ${QDX_PACKAGING_BINARY_DIR}/changelog.gz)
install(FILES ${QDX_PACKAGING_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

add_custom_target(qdx_packaging_files ALL DEPENDS ${qdx_packaging_outputs})

# The Debian package. The shared-mime-info, desktop-file-utils and icon-cache
# packages refresh their caches through dpkg triggers, so it needs no scripts.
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
if(QDX_GUI)
  # Not linked, so not found above: Preview opens the browser through
  # xdg-open, and Qt draws the window's icon with its SVG plugin.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, libqt6svg6")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build[^/]*/")
include(CPack)
