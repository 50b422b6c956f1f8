# add_kernel32_library(target record_calls)
# The Linux stand-in for Kernel32's console and memory functions, built as
# libkernel32.so. With record_calls 1 it writes one line per call to standard
# error, for the tests.
function(add_kernel32_library target record_calls)
  add_library(${target} SHARED ${PROJECT_SOURCE_DIR}/kernel32/src/console.cpp
              ${PROJECT_SOURCE_DIR}/kernel32/src/unix/terminal.cpp)
  target_link_libraries(${target} PRIVATE kernel32_headers project_options without_exceptions)
  target_compile_definitions(${target} PRIVATE RECORD_CALLS=${record_calls})
  # It has no constructors or destructors, so it needs none of the start
  # files: without them, loading it looks up no symbols that never exist.
  target_link_options(${target} PRIVATE -nostartfiles)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME kernel32 CXX_VISIBILITY_PRESET hidden)
endfunction()
