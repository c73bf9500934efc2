#pragma once
// Work run in a child process, for writers stopped part-way as a kill stops
// them: the child ends with kStopped at the chosen point.
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace stoppedchild {

constexpr int kStopped = 77;

// The exit code of `work` run in a child process; -1 when the child could not
// start or did not end by exiting.
inline int exitCodeOf(const std::function<int()> &work)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
        _exit(work());
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The exit code of `work` run in a child process that is held where it calls
// its `hold` argument (once): while it waits there, `meanwhile` runs in this
// process, and then the child goes on. `meanwhile` does not run when the child ends
// without reaching its hold; -1 as for exitCodeOf.
inline int exitCodeHeldWhile(const std::function<int(const std::function<void()> &hold)> &work,
                             const std::function<void()> &meanwhile)
{
    int held[2], go[2];
    if (pipe(held) != 0)
        return -1;
    if (pipe(go) != 0) {
        close(held[0]);
        close(held[1]);
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(held[0]);
        close(go[1]);
        _exit(work([&] {
            char c = 'h';
            if (write(held[1], &c, 1) != 1 || read(go[0], &c, 1) != 1)
                _exit(kStopped);
        }));
    }
    close(held[1]);
    close(go[0]);
    char c = 0;
    if (child > 0 && read(held[0], &c, 1) == 1)
        meanwhile();
    c = 'g';
    (void)!write(go[1], &c, 1);
    close(go[1]);
    close(held[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace stoppedchild
