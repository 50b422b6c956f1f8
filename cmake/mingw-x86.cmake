set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)
set(WINDOWS_ARCH x86)
set(PE_FORMAT pei-i386)  # as objdump names it
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
