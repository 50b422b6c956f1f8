// The x86 build cannot run here, so the compiler checks that each external
// declaration has the type, calling convention included, that the Windows
// headers give the function.
#include <windows.h>

#include <type_traits>

#include "../ModuleMoravane.h"

namespace {

template <typename Declared, typename Actual>
constexpr bool kSameType = std::is_same_v<typename Declared::Type, Actual>;

static_assert(kSameType<decltype(ModuleMoravane::AllocConsole), decltype(&::AllocConsole)>);
static_assert(kSameType<decltype(ModuleMoravane::FreeConsole), decltype(&::FreeConsole)>);
static_assert(kSameType<decltype(ModuleMoravane::GetStdHandle), decltype(&::GetStdHandle)>);
static_assert(kSameType<decltype(ModuleMoravane::WriteConsoleA), decltype(&::WriteConsoleA)>);
static_assert(kSameType<decltype(ModuleMoravane::ReadConsoleA), decltype(&::ReadConsoleA)>);
// The headers make RtlMoveMemory a macro; Kernel32 exports it with this type.
static_assert(kSameType<decltype(ModuleMoravane::RtlMoveMemory), VOID(WINAPI*)(PVOID, const VOID*, SIZE_T)>);
static_assert(ModuleMoravane::kStdInputHandle == STD_INPUT_HANDLE);
static_assert(ModuleMoravane::kStdOutputHandle == STD_OUTPUT_HANDLE);

}  // namespace
