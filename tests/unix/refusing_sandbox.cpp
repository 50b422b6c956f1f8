// Runs a program in a sandbox that refuses one kind of system call with an
// error, as container and application sandboxes do with a seccomp filter:
//   refusing_sandbox tee|pipe ERRNO PROGRAM [ARGUMENT...]
// "pipe" refuses pipe2(2), and pipe(2) where the platform has it. Exits 77
// when this system (or an emulator) will not install the filter.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this target"
#endif

constexpr int kCannotSandbox = 77;

std::vector<unsigned> CallNumbers(std::string_view call) {
  if (call == "tee") return {__NR_tee};
#ifdef __NR_pipe
  if (call == "pipe") return {__NR_pipe2, __NR_pipe};
#else
  if (call == "pipe") return {__NR_pipe2};
#endif
  return {};
}

// Calls of another architecture pass: the program runs under this one.
std::vector<sock_filter> Filter(const std::vector<unsigned>& calls, unsigned error) {
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // Equal: past the other comparisons and the allow, to the refusal.
    const auto toRefusal = static_cast<unsigned char>(calls.size() - i);
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, calls[i], toRefusal, 0));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (error & SECCOMP_RET_DATA)));
  return filter;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<unsigned> calls = argc >= 4 ? CallNumbers(argv[1]) : std::vector<unsigned>{};
  const int error = argc >= 4 ? std::atoi(argv[2]) : 0;
  if (calls.empty() || error <= 0) {
    std::fputs("usage: refusing_sandbox tee|pipe ERRNO PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  std::vector<sock_filter> filter = Filter(calls, static_cast<unsigned>(error));
  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::fprintf(stderr, "refusing_sandbox: cannot install the filter: %s\n", std::strerror(errno));
    return kCannotSandbox;
  }
  execv(argv[3], argv + 3);
  std::fprintf(stderr, "refusing_sandbox: cannot run %s: %s\n", argv[3], std::strerror(errno));
  return 127;
}
