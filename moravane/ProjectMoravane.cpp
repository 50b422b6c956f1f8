// ProjectMoravane: the project descriptor, and the entry point that hands it
// to the run-time library.
#include "ModuleMoravane.h"
#include "modrtl.h"

namespace {

const modrtl::ModuleDescriptor kModules[] = {{.name = "ModuleMoravane"}};

const modrtl::ProjectDescriptor ProjectMoravane{
    .name = "ProjectMoravane",
    .modules = kModules,
    .moduleCount = 1,
    .windowCount = 0,
    .start = ModuleMoravane::Main,
};

}  // namespace

int main() { modrtl::RuntimeMain(ProjectMoravane); }
