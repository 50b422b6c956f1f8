# project_options: the compile and link options of every target this project
# builds, and of none it borrows (GoogleTest keeps its own). Each of the
# project's targets links it PRIVATE; a new project-wide flag goes here.
# Warnings become errors through CMAKE_COMPILE_WARNING_AS_ERROR (the strict
# presets), but for the programs' own files in the web build, which a learner
# edits and rebuilds (web/CMakeLists.txt, stepping/CMakeLists.txt).
add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE -Wall -Wextra -Wpedantic)

if(SANITIZE)
  target_compile_options(project_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # The hardening Debian 12 gives every package (dpkg-buildflags): canaries
  # on the stack, checked C library calls where a buffer's size is known,
  # format strings that cannot be data, and the relocated tables read-only
  # once bound. The checked calls need the optimiser, which a Debug build
  # lacks. PIE is the compiler's default.
  target_compile_options(project_options INTERFACE -fstack-protector-strong -Wformat -Werror=format-security
    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  target_link_options(project_options INTERFACE -Wl,-z,relro)
endif()

if(WIN32)
  # Each .exe needs the system's DLLs only.
  target_link_options(project_options INTERFACE -static -static-libgcc -static-libstdc++)
elseif(NOT SANITIZE AND NOT EMSCRIPTEN)
  # The programs carry the little of the C++ run-time they use, rather than
  # have the dynamic loader relocate all of libstdc++ at every start.
  target_link_options(project_options INTERFACE -static-libgcc -static-libstdc++)
endif()

if(NOT SANITIZE)
  # Leave out the parts of the run-times that nothing calls. For Windows,
  # GCC would give each zero-filled variable a data section of its own that
  # the linker then stores in the file, so there data stays in one section.
  target_compile_options(project_options INTERFACE -ffunction-sections)
  if(NOT WIN32)
    target_compile_options(project_options INTERFACE -fdata-sections)
  endif()
  target_link_options(project_options INTERFACE -Wl,--gc-sections)
endif()

# The same commit builds the same bytes wherever and whenever it is built.
include(Reproducible)
target_compile_options(project_options INTERFACE ${REPRODUCIBLE_COMPILE_OPTIONS})
target_link_options(project_options INTERFACE ${REPRODUCIBLE_LINK_OPTIONS})

# without_exceptions: for the programs, their run-times and the console
# library, which neither throw nor ask for a type at run time. An error ends
# the run where it is raised, so the C++ unwinder, its tables and the
# terminate handler stay out of the programs. The tests keep both.
add_library(without_exceptions INTERFACE)
target_compile_options(without_exceptions INTERFACE -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables)
