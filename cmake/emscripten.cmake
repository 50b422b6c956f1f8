# The browser build: Debian's Emscripten, with a compiler cache of the build
# folder's own (Emscripten's prebuilt libraries linked in from Debian's, its
# own files written there, never into the system folder) and the node modules
# Debian's Emscripten runs on.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

set(EMSCRIPTEN_CACHE ${CMAKE_BINARY_DIR}/emscripten-cache)
set(system_cache /usr/share/emscripten/cache)
if(NOT EXISTS ${EMSCRIPTEN_CACHE}/sysroot AND EXISTS ${system_cache}/sysroot)
  file(MAKE_DIRECTORY ${EMSCRIPTEN_CACHE})
  file(CREATE_LINK ${system_cache}/sysroot ${EMSCRIPTEN_CACHE}/sysroot SYMBOLIC)
  file(COPY ${system_cache}/sysroot_install.stamp DESTINATION ${EMSCRIPTEN_CACHE})
endif()
set(emscripten_environment EM_CACHE=${EMSCRIPTEN_CACHE} NODE_PATH=/usr/share/nodejs)
set(ENV{EM_CACHE} ${EMSCRIPTEN_CACHE})
set(ENV{NODE_PATH} /usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER env ${emscripten_environment})
set(CMAKE_CXX_COMPILER_LAUNCHER env ${emscripten_environment})
set(CMAKE_C_LINKER_LAUNCHER env ${emscripten_environment})
set(CMAKE_CXX_LINKER_LAUNCHER env ${emscripten_environment})

# The web preset (CMakePresets.json) builds MinSizeRel with the smallest code:
# Binaryen's -Oz, and the whole program optimised at link time (-flto), so
# what a layer offers and a program does not call goes. emcc's -Os and -Oz
# also stop the compiler from inlining any function not marked inline,
# leaving each small accessor a call of its own; -finline-functions lets it
# weigh them as usual.
