# A program of the project is one folder and one line: its CMakeLists.txt says
#   demo_program(NAME <folder> TITLE <Title> LAYER <rtl|modrtl|std> SOURCES <files...>
#                [WEB_OPTIONS <link options...>] [FIGURE] [TEST_ONLY])
# and the top CMakeLists.txt (or tests/CMakeLists.txt) adds the folder. It makes
# the native program (target NAME, linked with the layer's library), and
# records the program in the list the rest of the build loops over: in the
# browser build its module NAME.js (factory createTitle) and its stepping
# build NAME-stepping.js (createTitleStepping, the first of SOURCES stepped
# through, the page showing it), their site files, its section of the page
# and its entry in programs.json (web/CMakeLists.txt, demo_site), its place
# in the native run of every program (tests/CMakeLists.txt) and in the
# browser tests (tests/web/browser_tests.cmake).
# The folder also holds:
#   expected-output.txt  what it writes, as its terminal shows it, which the
#                        tests compare (required): with input.txt, all it
#                        writes given those lines; without, the lines it
#                        writes before its wait for a line;
#   input.txt            the lines the tests type (one line when there is none);
#   expected-status.txt  the status it ends with (0 when there is none);
#   page.html            its words on the page (web/make_page.py), if any.
# NAME is lowercase letters alone, no digits (ids, file names, a stop's
# address); TITLE a capitalised identifier (the factories' names, what the
# page calls it).
# FIGURE: the program has a figure of its memory, docs/NAME-memory.svg, drawn
# by web/memory_figures.mjs and shown in its section; a program without one
# needs none.
# WEB_OPTIONS: link options of its modules, the shipped one, the stepping one
# and the tests' builds of it.
# TEST_ONLY: a program the tests make, not on the shipped site, not installed:
# it stands beside the others on the test site (test-variants/test-programs/,
# served at /test-programs/, its own index.html and programs.json listing
# every program), and the browser tests run it there as they run the others.
# A program may be declared in any folder of the tree, before web/ and tests/
# are read or after: the sites are made once the whole tree has been read.

# demo_layer_page(LAYER SCRIPTS...): the page side of a run-time layer, the
# scripts that make its host (page.js says the interface), in the order they
# load; a layer's programs load them before page.js.
function(demo_layer_page layer)
  set_property(GLOBAL PROPERTY DEMO_LAYER_SCRIPTS_${layer} ${ARGN})
endfunction()

# demo_layer_module(LAYER [OPTIONS link options...] [DEPENDS files...]
#                   [LAUNCHER command...]): what a layer adds to the link of
# each of its programs' shipped module (NAME.js), not to its stepping build:
# link options, the files they read, and a command the link runs under.
function(demo_layer_module layer)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "OPTIONS;DEPENDS;LAUNCHER")
  foreach(key OPTIONS DEPENDS LAUNCHER)
    set_property(GLOBAL PROPERTY DEMO_LAYER_MODULE_${key}_${layer} "${arg_${key}}")
  endforeach()
endfunction()

# demo_layer_console(LAYER): the layer's programs write to a console of their
# own, which they open, rather than to standard output: the native run of
# every program (tests/CMakeLists.txt) leaves them to their layer's own tests.
function(demo_layer_console layer)
  set_property(GLOBAL PROPERTY DEMO_LAYER_CONSOLE_${layer} TRUE)
endfunction()

function(demo_program)
  cmake_parse_arguments(PARSE_ARGV 0 arg "TEST_ONLY;FIGURE" "NAME;TITLE;LAYER" "SOURCES;WEB_OPTIONS")
  if(NOT arg_NAME MATCHES "^[a-z]+$")
    message(FATAL_ERROR "demo_program: NAME '${arg_NAME}' must be lowercase letters (ids and a stop's address)")
  endif()
  if(NOT arg_TITLE MATCHES "^[A-Z][A-Za-z0-9]*$")
    message(FATAL_ERROR "demo_program(${arg_NAME}): TITLE '${arg_TITLE}' must be a capitalised identifier (createTitle)")
  endif()
  if(NOT arg_LAYER OR NOT arg_SOURCES)
    message(FATAL_ERROR "demo_program(${arg_NAME}): LAYER and SOURCES are required")
  endif()
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/expected-output.txt)
    message(FATAL_ERROR "demo_program(${arg_NAME}): ${CMAKE_CURRENT_SOURCE_DIR}/expected-output.txt is missing")
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/expected-status.txt)
    file(READ ${CMAKE_CURRENT_SOURCE_DIR}/expected-status.txt status)
    if(NOT status MATCHES "^[0-9]+\n?$" OR status GREATER 255)
      message(FATAL_ERROR "demo_program(${arg_NAME}): expected-status.txt holds '${status}', not a status 0 to 255")
    endif()
  endif()
  get_property(known GLOBAL PROPERTY DEMO_FOLDER_${arg_NAME} SET)
  if(known)
    message(FATAL_ERROR "demo_program(${arg_NAME}): a second program named ${arg_NAME}")
  endif()
  list(TRANSFORM arg_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  add_executable(${arg_NAME} ${arg_SOURCES})
  target_link_libraries(${arg_NAME} PRIVATE ${arg_LAYER} project_options without_exceptions)
  foreach(key TITLE LAYER SOURCES WEB_OPTIONS FIGURE)
    set_property(GLOBAL PROPERTY DEMO_${key}_${arg_NAME} "${arg_${key}}")
  endforeach()
  set_property(GLOBAL PROPERTY DEMO_FOLDER_${arg_NAME} ${CMAKE_CURRENT_SOURCE_DIR})
  if(arg_TEST_ONLY)
    set_property(GLOBAL APPEND PROPERTY DEMO_TEST_PROGRAMS ${arg_NAME})
  else()
    set_property(GLOBAL APPEND PROPERTY DEMO_PROGRAMS ${arg_NAME})
  endif()
endfunction()

# demo_program_get(NAME): title, layer, sources, web_options, folder and
# figure_asked (FIGURE) of the program, as variables in the caller's scope.
macro(demo_program_get name)
  foreach(key TITLE LAYER SOURCES WEB_OPTIONS FOLDER)
    string(TOLOWER ${key} variable)
    get_property(${variable} GLOBAL PROPERTY DEMO_${key}_${name})
  endforeach()
  get_property(figure_asked GLOBAL PROPERTY DEMO_FIGURE_${name})
endmacro()
