# The browser build's tests: the page in headless Chromium, driven by
# puppeteer-core, on the site as built and on two test builds served in place
# of a program: kestrune with an allocator that has no memory at all, and a
# Moravane whose start procedure calls a function the console library lacks;
# and the site copied as a download and opened as a file.
set(variants ${PROJECT_BINARY_DIR}/test-variants)
# The link options of Kestrune's modules, for its test builds.
demo_program_get(kestrune)
set(KESTRUNE_WEB_OPTIONS ${web_options})

# The allocator on its own, warnings as errors; Kestrune.cpp, as a learner may
# have changed it, with its warnings shown (web/CMakeLists.txt).
add_library(exhausted_heap_web OBJECT exhausted_heap.cpp)
target_link_libraries(exhausted_heap_web PRIVATE project_options without_exceptions)
add_executable(kestrune_exhausted_heap ${PROJECT_SOURCE_DIR}/kestrune/Kestrune.cpp $<TARGET_OBJECTS:exhausted_heap_web>)
target_link_libraries(kestrune_exhausted_heap PRIVATE rtl project_options without_exceptions)
set_target_properties(kestrune_exhausted_heap PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
# Its functions' names kept, for the test to tell which call its report names.
web_program(kestrune_exhausted_heap createKestrune ${KESTRUNE_WEB_OPTIONS} --profiling-funcs)

add_executable(missing_external_web missing_external.cpp)
target_link_libraries(missing_external_web PRIVATE modrtl project_options without_exceptions)
web_program(missing_external_web createMoravane)

set_target_properties(kestrune_exhausted_heap PROPERTIES OUTPUT_NAME kestrune
                      RUNTIME_OUTPUT_DIRECTORY ${variants}/exhausted-heap)
set_target_properties(missing_external_web PROPERTIES OUTPUT_NAME moravane
                      RUNTIME_OUTPUT_DIRECTORY ${variants}/missing-external)

# learner_variants(NAME variant...): for each variant, the program's
# stepping build from a copy of the source it shows, changed as a learner
# might change it (web/variant_source.py), put with that source in
# test-variants/<variant>/ to be served in place of the site's.
function(learner_variants name)
  demo_program_get(${name})
  list(POP_FRONT sources shown)
  get_filename_component(file ${shown} NAME)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${shown} ${CMAKE_CURRENT_SOURCE_DIR}/web/variant_source.py)
  foreach(variant ${ARGN})
    set(source ${CMAKE_CURRENT_BINARY_DIR}/variant-sources/${variant}/${file})
    execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/web/variant_source.py ${variant}
                            ${shown} ${source}
                    RESULT_VARIABLE changed OUTPUT_VARIABLE why OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT changed EQUAL 0)
      message(STATUS "${why}")
      file(REMOVE_RECURSE ${variants}/${variant})
      continue()
    endif()
    set(target ${name}_${variant})
    stepping_program(${target} create${title}Stepping SOURCE ${source} SOURCES ${sources} INCLUDES ${folder}
                     LIBRARIES ${layer} OPTIONS ${web_options})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name}-stepping RUNTIME_OUTPUT_DIRECTORY ${variants}/${variant})
    web_source_script(${source} ${name} ${variants}/${variant}/${name}-source.js)
    add_custom_target(${target}_source ALL DEPENDS ${variants}/${variant}/${name}-source.js)
  endforeach()
endfunction()

# Kestrune's variants: a blank line at the top (blank-line), `a` set to 46
# (a-is-46), `b` renamed `p` (b-is-p), `a` main's own and stored to by a
# function main calls with its address (calls-function), new locals, one of
# them unused, which warns (learner-edit); a function that calls itself 4
# deep through a reference to `a`, then a list of two nodes on the heap and a
# string literal (scopes); faults: a store through null (null-write), a read
# through null (null-read), a store into the block given back (freed-write),
# a read past its end (outside-read), the block never given back (leak), and
# the scopes list's second node written to through the first's `next` once
# it is given back (freed-member); a list of 50 nodes made with `new`, for
# the benchmark (list-of-50); for the model of memory a list of three nodes
# with its head given back, a structure's pointer into a local array, a 2-D
# array, a pointer to a pointer, a literal and a pointer one past the block's
# end (objects); and for the picture a linked list, nested structures, arrays
# and a grid, one past the end, a literal, a pointer to a pointer and a
# recursion (picture-shapes). A variant whose text is not in the source is
# not built and its folder is emptied: the tests that need it skip and say
# why.
learner_variants(kestrune blank-line a-is-46 b-is-p calls-function learner-edit scopes null-write null-read freed-write
                 outside-read leak freed-member list-of-50 objects picture-shapes)

# Moravane's: a local array and a 2-D array with pointers to their elements,
# and a string literal (moravane-objects).
learner_variants(moravane moravane-objects)

# The programs the tests run, shipped and test-only (cmake/DemoProgram.cmake),
# in programs-under-test.json: each program's name, title and layer, its
# folder (expected-output.txt) and where its page is: the site itself, or the
# test site, test-programs/, whose page lists every program and which holds
# the test-only programs' files (the rest comes from the site). Made once
# tests/ is read, so that a test program may be declared anywhere in it.
set(programs_under_test ${PROJECT_BINARY_DIR}/programs-under-test.json)
function(demo_test_site)
  get_property(shipped GLOBAL PROPERTY DEMO_PROGRAMS)
  get_property(tested GLOBAL PROPERTY DEMO_TEST_PROGRAMS)
  set(test_site ${variants}/test-programs)
  set(entries)
  foreach(name IN LISTS shipped tested)
    demo_program_get(${name})
    set(address /)
    if(name IN_LIST tested)
      set(address /test-programs/)
    endif()
    list(APPEND entries "{\"name\": \"${name}\", \"title\": \"${title}\", \"layer\": \"${layer}\", \"folder\": \"${folder}\", \"address\": \"${address}\"}")
  endforeach()
  list(JOIN entries ",\n  " entries)
  file(CONFIGURE OUTPUT ${programs_under_test} CONTENT "[\n  ${entries}\n]\n")
  if(NOT tested)
    file(REMOVE_RECURSE ${test_site})
    return()
  endif()
  foreach(name IN LISTS tested)
    demo_web_modules(${name})
  endforeach()
  demo_site(${test_site} PROGRAMS ${shipped} ${tested} OWN ${tested})
  add_custom_target(test_site ALL DEPENDS ${demo_site_files})
endfunction()
cmake_language(DEFER CALL demo_test_site)

find_program(NODE node REQUIRED)
find_program(CHROMIUM chromium REQUIRED)
# browser_test(name): tests/web/<name>_test.mjs, run by node's test runner.
function(browser_test name)
  add_test(NAME ${name} COMMAND ${NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/web/${name}_test.mjs)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "SITE=${PROJECT_BINARY_DIR}/site;VARIANTS=${variants};PROGRAMS=${programs_under_test};SCREENSHOTS=${CMAKE_BINARY_DIR}/screenshots;NODE_MODULES=${PROJECT_SOURCE_DIR}/web/node_modules;CHROMIUM=${CHROMIUM}")
endfunction()
browser_test(page)
browser_test(access)
browser_test(readable)
browser_test(strict_host)
browser_test(step)
browser_test(navigation)
browser_test(download)
browser_test(stepping)
browser_test(picture)
browser_test(modules)
browser_test(bundle)
browser_test(run_state)
browser_test(stop_links)
browser_test(looking_back)
browser_test(forced_colors)
browser_test(phone)
browser_test(faults)
browser_test(scopes)
browser_test(objects)
browser_test(programs)
browser_test(picture_drawing)
browser_test(std)
browser_test(effect)
browser_test(exercises)
browser_test(embed)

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
