set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
set(WINDOWS_ARCH x64)
set(PE_FORMAT pei-x86-64)  # as objdump names it
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
