// The page runs a program on the browser's one thread, and a WebAssembly
// module built without shared memory cannot start another. Starting a thread
// (std::thread, std::async, pthread_create) ends the run with a sentence
// that says so, on the page's status line, rather than the C library's
// refusal, which a program without exceptions can only abort on with no
// words at all.
#include <emscripten.h>
#include <pthread.h>

#include <cerrno>

namespace {

EM_JS(void, RefuseThread, (), { throw new Error('threads do not run on the page'); });

}  // namespace

extern "C" int pthread_create(pthread_t* /*thread*/, const pthread_attr_t* /*attributes*/, void* (* /*start*/)(void*),
                              void* /*argument*/) {
  RefuseThread();
  return EAGAIN;
}
