# Where each piece goes when installed, and the packages made from that:
# a .deb on Linux, a .zip on Windows and of the web page. Every version comes
# from project().
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME kestrune-moravane)
set(CPACK_PACKAGE_VENDOR "${DEMOS_COMPANY}")
set(CPACK_PACKAGE_CONTACT "The Kestrune and Moravane developers <developers@kestrune-moravane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two programs that show a 16-bit integer under a second name")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
# cpack dates the members from SOURCE_DATE_EPOCH, which this file sets for it.
set(CPACK_SOURCE_DATE_EPOCH ${SOURCE_DATE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageDate.cmake)

# zip_package(system): the package is a zip of the staged tree, made by
# packaging/zip_tree.py and named after the system it is for.
macro(zip_package system)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(CPACK_GENERATOR External)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/ZipPackage.cmake)
  set(CPACK_PYTHON ${Python3_EXECUTABLE})
  set(CPACK_ZIP_TREE ${PROJECT_SOURCE_DIR}/packaging/zip_tree.py)
  set(CPACK_SYSTEM_NAME ${system})
endmacro()

# Each shipped program's files, installed once the whole tree has been read,
# so that a program listed anywhere (after this file's include too) is packaged.
function(demo_install_programs)
  get_property(programs GLOBAL PROPERTY DEMO_PROGRAMS)
  if(WIN32)
    install(TARGETS ${programs} RUNTIME DESTINATION .)
    return()
  endif()
  install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # moravane looks for it in ../lib/moravane/ from its own folder.
  install(TARGETS kernel32 LIBRARY DESTINATION lib/moravane)

  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
  set(generated ${PROJECT_BINARY_DIR}/install)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${generated}/copyright @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${generated}/changelog @ONLY)
  set(compressed ${generated}/changelog.gz)
  # Each program's manual page, man/NAME.1.in, where it has one.
  set(pages)
  foreach(page IN LISTS programs)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/man/${page}.1.in)
      continue()
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1.in ${generated}/${page}.1 @ONLY)
    list(APPEND compressed ${generated}/${page}.1.gz)
    list(APPEND pages ${generated}/${page}.1.gz)
  endforeach()
  foreach(file IN LISTS compressed)
    string(REGEX REPLACE "\\.gz$" "" plain ${file})
    add_custom_command(OUTPUT ${file} COMMAND gzip -9 -n -c ${plain} > ${file} DEPENDS ${plain})
  endforeach()
  add_custom_target(compressed_docs ALL DEPENDS ${compressed})

  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${generated}/copyright ${generated}/changelog.gz DESTINATION ${doc_dir})

  # For the desktop: each program in the application menu, opening in a
  # terminal, with its icon in the icon theme and its description for software
  # centres, all named by one reverse-domain ID (where packaging/ has its
  # files); the icon is the program's drawing, <folder>/<Title>.svg (where it
  # has one), which its Windows icon is made from too.
  set(icons ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
  foreach(program IN LISTS programs)
    set(id org.kestrune_moravane.${program})
    demo_program_get(${program})
    if(EXISTS ${folder}/${title}.svg)
      install(FILES ${folder}/${title}.svg DESTINATION ${icons} RENAME ${id}.svg)
    endif()
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/packaging/${id}.desktop)
      continue()
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/packaging/${id}.metainfo.xml.in ${generated}/${id}.metainfo.xml @ONLY)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/${id}.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
    install(FILES ${generated}/${id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
  endforeach()
endfunction()

if(EMSCRIPTEN)
  # The site as it is served: the page and every file it loads.
  install(DIRECTORY ${PROJECT_BINARY_DIR}/site/ DESTINATION .)
  zip_package(web)
elseif(WIN32)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README.txt.in ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
  zip_package(windows-${WINDOWS_ARCH})
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_DEBIAN_PACKAGE_SECTION education)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # A cross build is packaged for its target; a native one for this machine.
  if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  endif()
  # The summary becomes the synopsis line; this is the text below it.
  set(CPACK_PACKAGE_DESCRIPTION "kestrune shows a 16-bit integer read by name and through a pointer, a store
through the pointer that changes the integer, and the pointer aimed at a heap
block. moravane shows the same values without a pointer, by copying two bytes
at a time, in a console (terminal) of its own. Both print three lines and
wait for Enter; they are meant for teaching how pointers work.")
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

if(NOT EMSCRIPTEN)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL demo_install_programs)
endif()
include(CPack)
