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
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name}-stepping RUNTIME_OUTPUT_DIRECTORY ${variants}/${variant}
                          EXCLUDE_FROM_ALL TRUE)
    demo_program_headers(${folder})
    web_source_script(${source} ${name} ${variants}/${variant}/${name}-source.js ${sources} ${headers})
    add_custom_target(${target}_source DEPENDS ${variants}/${variant}/${name}-source.js)
    add_dependencies(test_variants ${target} ${target}_source)
  endforeach()
endfunction()

# The variants are the tests' builds, not the page's: a learner's edit that one
# of them cannot take stops no `cmake --build`; the tests build them first
# (the fixture test_variants), and a variant that fails to build fails there.
add_custom_target(test_variants)
add_test(NAME test_variants COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target test_variants)
set_tests_properties(test_variants PROPERTIES FIXTURES_SETUP test_variants TIMEOUT ${HUNG_TEST_LIMIT})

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
# the benchmark (list-of-50), and for the picture at size a list of 1,000
# (list-of-1000) and binary search trees of 15 and 500 nodes (tree-of-15,
# tree-of-500), and a local array of five whose fourth element folds alone
# with an array of pointers to its elements (picture-edges), and a doubly
# linked list of five (list-both-ways); for the model of memory a list of three nodes
# with its head given back, a structure's pointer into a local array, a 2-D
# array, a pointer to a pointer, a literal and a pointer one past the block's
# end (objects); and for the picture a linked list, nested structures, arrays
# and a grid, one past the end, a literal, a pointer to a pointer and a
# recursion (picture-shapes). A variant whose text is not in the source is
# not built and its folder is emptied: the tests that need it skip and say
# why.
learner_variants(kestrune blank-line a-is-46 b-is-p calls-function learner-edit scopes null-write null-read freed-write
                 outside-read leak freed-member list-of-50 list-of-1000 tree-of-15 tree-of-500
                 picture-edges list-both-ways objects picture-shapes)

# Moravane's: a local array and a 2-D array with pointers to their elements,
# and a string literal (moravane-objects).
learner_variants(moravane moravane-objects)

# fixture_program(variant source): a learner's program of the tests' own
# (tests/web/fixtures/), plain C++ on the std layer, served in place of
# Kestrune from test-variants/<variant>/: its shipped module, its stepping
# build and its source, Kestrune's terminal (std's page side) its terminal.
# A learner's loop that never ends, with a line in each pass (endless-count),
# one with no side effect at all, which is undefined behaviour
# (endless-empty), and one that writes a line on every pass (endless-print).
function(fixture_program variant source)
  string(MAKE_C_IDENTIFIER fixture_${variant} target)
  add_executable(${target} ${source})
  target_link_libraries(${target} PRIVATE std project_options without_exceptions)
  set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
  web_program(${target} createKestrune)
  stepping_program(${target}_stepping createKestruneStepping SOURCE ${source} LIBRARIES std)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME kestrune RUNTIME_OUTPUT_DIRECTORY ${variants}/${variant})
  set_target_properties(${target}_stepping PROPERTIES OUTPUT_NAME kestrune-stepping
                        RUNTIME_OUTPUT_DIRECTORY ${variants}/${variant})
  web_source_script(${source} kestrune ${variants}/${variant}/kestrune-source.js)
  add_custom_target(${target}_source ALL DEPENDS ${variants}/${variant}/kestrune-source.js)
endfunction()
fixture_program(endless-count ${CMAKE_CURRENT_SOURCE_DIR}/web/fixtures/EndlessCount.cpp)
fixture_program(endless-empty ${CMAKE_CURRENT_SOURCE_DIR}/web/fixtures/EndlessEmpty.cpp)
fixture_program(endless-print ${CMAKE_CURRENT_SOURCE_DIR}/web/fixtures/EndlessPrint.cpp)

# Learners' mistakes, each a std program of its own in web/mistakes/ (its
# title the file's name, capitalised; its other files NAME-*.cpp), on a page
# of its own served at /NAME/: the shipped build for Run, the stepping build
# for Step, the source.
# Not in the list of programs: each ends with a fault, not with its output.
function(learner_mistakes)
  foreach(name ${ARGN})
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/web/mistakes/${name}.cpp)
    file(GLOB others ${CMAKE_CURRENT_SOURCE_DIR}/web/mistakes/${name}-*.cpp)
    list(SORT others)
    set(source ${source} ${others})
    string(SUBSTRING ${name} 0 1 first)
    string(SUBSTRING ${name} 1 -1 rest)
    string(TOUPPER ${first} first)
    foreach(key TITLE LAYER SOURCES WEB_OPTIONS FOLDER)
      set(value_TITLE ${first}${rest})
      set(value_LAYER std)
      set(value_SOURCES ${source})
      set(value_WEB_OPTIONS "")
      set(value_FOLDER ${CMAKE_CURRENT_SOURCE_DIR}/web/mistakes)
      set_property(GLOBAL PROPERTY DEMO_${key}_${name} "${value_${key}}")
    endforeach()
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE std project_options without_exceptions)
    demo_web_modules(${name})
    demo_site(${variants}/${name} PROGRAMS ${name})
    add_custom_target(${name}_site ALL DEPENDS ${demo_site_files})
  endforeach()
endfunction()
learner_mistakes(divide recursion hugealloc doubledelete offbyone pastfreed returnedframe nullmember copyfreed
                 failedassert aborts mallocend memberpast badfree minusone leftover globalpast elsewhere)

# The programs the tests run, shipped and test-only (cmake/DemoProgram.cmake),
# in programs-under-test.json: each program's name, title and layer, its
# folder (expected-output.txt) and where its page is: the site itself, or the
# test site, test-programs/, whose page lists every program and which holds
# the test-only programs' files (the rest comes from the site); "figure":
# whether it asks for a figure in docs/. Made once the whole tree is read,
# after the shipped site, so that a program may be declared anywhere.
set(programs_under_test ${PROJECT_BINARY_DIR}/programs-under-test.json)
function(demo_test_site)
  # Run at the end of the top folder, where this folder's variables are not.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(variants ${PROJECT_BINARY_DIR}/test-variants)
  set(programs_under_test ${PROJECT_BINARY_DIR}/programs-under-test.json)
  # The programs of the list that the shipped site leaves out (DEMO_SITE_PROGRAMS)
  # stand on the test site with the tests' own.
  get_property(shipped GLOBAL PROPERTY DEMO_SITE_LIST)
  get_property(listed GLOBAL PROPERTY DEMO_PROGRAMS)
  get_property(tested GLOBAL PROPERTY DEMO_TEST_PROGRAMS)
  set(left_off ${listed})
  list(REMOVE_ITEM left_off ${shipped})
  set(tested ${left_off} ${tested})
  set(test_site ${variants}/test-programs)
  set(entries)
  foreach(name IN LISTS shipped tested)
    demo_program_get(${name})
    set(address /)
    if(name IN_LIST tested)
      set(address /test-programs/)
    endif()
    set(figure false)
    if(figure_asked)
      set(figure true)
    endif()
    list(APPEND entries "{\"name\": \"${name}\", \"title\": \"${title}\", \"layer\": \"${layer}\", \"folder\": \"${folder}\", \"address\": \"${address}\", \"figure\": ${figure}}")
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
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL demo_test_site)

find_program(NODE node REQUIRED)
find_program(CHROMIUM chromium REQUIRED)
# browser_test(name): tests/web/<name>_test.mjs, run by node's test runner.
function(browser_test name)
  add_test(NAME ${name} COMMAND ${NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/web/${name}_test.mjs)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED test_variants ENVIRONMENT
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
browser_test(formatters)
browser_test(programs)
browser_test(picture_drawing)
browser_test(std)
browser_test(lazy_modules)
browser_test(run_stop)
browser_test(loops_files)
browser_test(effect)
browser_test(exercises)
browser_test(embed)

# The tree as a course changes it, in a copy: programs added anywhere, the
# site's programs and words its own, names refused.
add_test(NAME site_tree COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/site_tree_test.py
         --source ${PROJECT_SOURCE_DIR})
set_tests_properties(site_tree PROPERTIES TIMEOUT ${HUNG_TEST_LIMIT})

# A std program that starts a thread, its module run by node.
add_executable(web_thread_start web/thread_start.cpp)
target_link_libraries(web_thread_start PRIVATE std web_heap project_options without_exceptions)
target_link_options(web_thread_start PRIVATE -sENVIRONMENT=node -sSINGLE_FILE=1 -sMODULARIZE=1 -sFILESYSTEM=0
                    -sALLOW_MEMORY_GROWTH=0 -sTOTAL_STACK=65536 -sMALLOC=none -sEXIT_RUNTIME=1 -sASYNCIFY=1)
add_test(NAME thread_start COMMAND ${NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/web/thread_start_test.mjs)
set_tests_properties(thread_start PROPERTIES ENVIRONMENT "THREAD_START=$<TARGET_FILE:web_thread_start>")

# Every kind of read of a std program, its module linked as the site's are, run by node.
add_executable(web_std_reads web/std_reads.cpp)
target_link_libraries(web_std_reads PRIVATE std project_options without_exceptions)
get_property(std_module_options GLOBAL PROPERTY DEMO_LAYER_MODULE_OPTIONS_std)
get_property(std_module_launcher GLOBAL PROPERTY DEMO_LAYER_MODULE_LAUNCHER_std)
get_property(std_module_depends GLOBAL PROPERTY DEMO_LAYER_MODULE_DEPENDS_std)
set_property(TARGET web_std_reads APPEND PROPERTY LINK_DEPENDS ${std_module_depends})
web_program(web_std_reads createStdReads ${std_module_options} -sENVIRONMENT=node)
set_target_properties(web_std_reads PROPERTIES CXX_LINKER_LAUNCHER "${CMAKE_CXX_LINKER_LAUNCHER};${std_module_launcher}")
add_test(NAME std_reads COMMAND ${NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/web/std_reads_test.mjs)
set_tests_properties(std_reads PROPERTIES ENVIRONMENT "STD_READS=$<TARGET_FILE:web_std_reads>")

# Every test of the browser build again, over a longer list: a copy of the
# tree with a course's two examples (web/longer-list/) added to its top
# CMakeLists.txt, built with the web preset in a folder of its own under this
# build tree (web/longer_list.py). Slow: a whole build and every test again.
# The lines go at the end of the top CMakeLists.txt, after web/, as a
# teacher adds a program.
set(LONGER_LIST_PLACE end)
add_test(NAME longer_list COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/web/longer_list.py
         --source ${PROJECT_SOURCE_DIR} --work ${PROJECT_BINARY_DIR}/longer-list
         --programs ${CMAKE_CURRENT_SOURCE_DIR}/web/longer-list --place ${LONGER_LIST_PLACE})
set_tests_properties(longer_list PROPERTIES TIMEOUT 7200 ENVIRONMENT "CMAKE=${CMAKE_COMMAND};CTEST=${CMAKE_CTEST_COMMAND}")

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
