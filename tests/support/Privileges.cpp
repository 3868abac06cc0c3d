/*
 * Removes three capabilities from the calling process through the raw capget and capset calls, and
 * runs a function in a forked child whose end is folded into one int.
 */
#include "Privileges.h"

#include <cerrno>
#include <cstdio>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {
namespace {

constexpr int kOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

bool GetCaps(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool SetCaps(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

void DropOverrides() {
    // Fails harmlessly (EPERM) where there is nothing to drop.
    for (int cap : kOverrides) prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    __user_cap_data_struct data[2];
    if (GetCaps(data)) {
        for (int cap : kOverrides) {
            // Each capability is one bit in a pair of 32-bit words: CAP_DAC_OVERRIDE is 1, so it
            // sits in word 0 under mask 2.
            data[cap / 32].effective &= ~(1u << (cap % 32));
            data[cap / 32].permitted &= ~(1u << (cap % 32));
            data[cap / 32].inheritable &= ~(1u << (cap % 32));
        }
        SetCaps(data);
    }
}

int InChild(const std::function<int()> &fn) {
    // Without this the child inherits a copy of unwritten output and could print it again.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) _exit(fn());
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Signal 9 gives 137.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace support
