// Run-time errors in the browser: the message shows on the page, beside the
// program, as a message box would show it on Windows.
#include <emscripten.h>

#include "../alert.h"

namespace modrtl {
namespace {

EM_JS(void, ShowOnPage, (const char* message), { Module.alertUser(UTF8ToString(message)); });

}  // namespace

void AlertUser(const char* message) { ShowOnPage(message); }

}  // namespace modrtl
