// A windowed program on Moravane's run-time library whose start procedure
// calls an external function that cannot be bound, as a run-time error in a
// real program comes about:
//   missing_external library   the library does not exist
//   missing_external function  Kernel32 has no such function
#include <cstring>

#include "modrtl.h"

namespace {

modrtl::External<void(MODRTL_WINAPI*)()> InMissingLibrary{"NoSuchLibrary", "NoSuchFunction"};
modrtl::External<void(MODRTL_WINAPI*)()> MissingFunction{"Kernel32", "NoSuchFunction"};

void CallIntoMissingLibrary() { InMissingLibrary(); }
void CallMissingFunction() { MissingFunction(); }

}  // namespace

int main(int argc, char** argv) {
  const bool library = argc > 1 && std::strcmp(argv[1], "library") == 0;
  const modrtl::ProjectDescriptor project{
      .name = "ProjectMissingExternal",
      .modules = nullptr,
      .moduleCount = 0,
      .windowCount = 0,
      .start = library ? CallIntoMissingLibrary : CallMissingFunction,
  };
  modrtl::RuntimeMain(project);
}
