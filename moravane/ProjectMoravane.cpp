// ProjectMoravane: the project descriptor, and the entry point that hands it
// to the run-time library.
#include "ModuleMoravane.h"
#include "modrtl.h"

namespace {

const modrtl::ModuleDescriptor kModules[] = {{"ModuleMoravane"}};

const modrtl::ProjectDescriptor ProjectMoravane{
    "ProjectMoravane", kModules, 1, 0, ModuleMoravane::Main,
};

}  // namespace

int main() { modrtl::RuntimeMain(ProjectMoravane); }
