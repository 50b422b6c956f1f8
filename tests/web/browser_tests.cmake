# The browser build's tests: the page in headless Chromium, driven by
# puppeteer-core, on the site as built and on two test builds served in place
# of a program: kestrune with an allocator that has no memory at all, and a
# Moravane whose start procedure calls a function the console library lacks;
# and the site copied as a download and opened as a file.
set(variants ${PROJECT_BINARY_DIR}/test-variants)

add_executable(kestrune_exhausted_heap ${PROJECT_SOURCE_DIR}/kestrune/Kestrune.cpp exhausted_heap.cpp)
target_link_libraries(kestrune_exhausted_heap PRIVATE rtl project_options without_exceptions)
# Its functions' names kept, for the test to tell which call its report names.
web_program(kestrune_exhausted_heap createKestrune ${KESTRUNE_WEB_OPTIONS} --profiling-funcs)

add_executable(missing_external_web missing_external.cpp)
target_link_libraries(missing_external_web PRIVATE modrtl project_options without_exceptions)
web_program(missing_external_web createMoravane)

set_target_properties(kestrune_exhausted_heap PROPERTIES OUTPUT_NAME kestrune
                      RUNTIME_OUTPUT_DIRECTORY ${variants}/exhausted-heap)
set_target_properties(missing_external_web PROPERTIES OUTPUT_NAME moravane
                      RUNTIME_OUTPUT_DIRECTORY ${variants}/missing-external)

# Kestrune built from a copy of its source changed as a learner might change
# it, with its own table of source lines: a blank line at the top
# (blank-line/), and `a` set to 46 (a-is-46/).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/kestrune/Kestrune.cpp)
file(READ ${PROJECT_SOURCE_DIR}/kestrune/Kestrune.cpp kestrune_source)
string(REPLACE "a = 45;" "a = 46;" kestrune_a_is_46 "${kestrune_source}")
if(kestrune_a_is_46 STREQUAL kestrune_source)
  message(FATAL_ERROR "Kestrune.cpp no longer sets a = 45;")
endif()
foreach(variant blank-line a-is-46)
  if(variant STREQUAL blank-line)
    set(text "\n${kestrune_source}")
  else()
    set(text "${kestrune_a_is_46}")
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/variant-sources/${variant}/Kestrune.cpp)
  # Written only when it changes, so that a new configuration rebuilds nothing.
  file(WRITE ${source}.new "${text}")
  configure_file(${source}.new ${source} COPYONLY)
  set(target kestrune_${variant})
  add_executable(${target} ${source})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/kestrune)
  target_link_libraries(${target} PRIVATE rtl project_options without_exceptions)
  web_program(${target} createKestrune ${KESTRUNE_WEB_OPTIONS})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME kestrune RUNTIME_OUTPUT_DIRECTORY ${variants}/${variant})
  web_source_table(${target} ${source} kestrune ${variants}/${variant}/kestrune-source.js)
  add_custom_target(${target}_source ALL DEPENDS ${variants}/${variant}/kestrune-source.js)
endforeach()

find_program(NODE node REQUIRED)
find_program(CHROMIUM chromium REQUIRED)
# browser_test(name): tests/web/<name>_test.mjs, run by node's test runner.
function(browser_test name)
  add_test(NAME ${name} COMMAND ${NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/web/${name}_test.mjs)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "SITE=${PROJECT_BINARY_DIR}/site;VARIANTS=${variants};SCREENSHOTS=${CMAKE_BINARY_DIR}/screenshots;NODE_MODULES=${PROJECT_SOURCE_DIR}/web/node_modules;CHROMIUM=${CHROMIUM}")
endfunction()
browser_test(page)
browser_test(access)
browser_test(readable)
browser_test(strict_host)
browser_test(step)
browser_test(download)
browser_test(stops)

# The programs' heap on its own, run by node with the programs' memory options.
add_executable(web_heap_test web/heap_test.cpp)
target_link_libraries(web_heap_test PRIVATE web_heap project_options)
# Every call a real one: the compiler may drop a malloc and free of an unread block.
target_compile_options(web_heap_test PRIVATE -fno-builtin)
target_link_options(web_heap_test PRIVATE -sENVIRONMENT=node -sSINGLE_FILE=1 -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=0
                    -sINITIAL_MEMORY=1048576 -sTOTAL_STACK=65536 -sMALLOC=none -sEXIT_RUNTIME=1
                    # A trap in the heap names the function it was in.
                    -sASSERTIONS=1 --profiling-funcs)
add_test(NAME heap COMMAND ${NODE} $<TARGET_FILE:web_heap_test>)
# A heap whose list runs in a circle would hang the test: it fails at the limit instead.
set_tests_properties(heap PROPERTIES TIMEOUT ${HUNG_TEST_LIMIT})
