# Debian's mingw-w64 cross compilers for the target `triple`. The posix thread
# model gives the tests std::mutex; linked statically, it adds no DLL.
macro(use_mingw_w64 triple)
  set(CMAKE_SYSTEM_NAME Windows)
  set(CMAKE_C_COMPILER ${triple}-gcc-posix)
  set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
  set(CMAKE_RC_COMPILER ${triple}-windres)
  set(CMAKE_OBJDUMP ${triple}-objdump)
  set(CMAKE_FIND_ROOT_PATH /usr/${triple})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
endmacro()
