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

} // namespace stoppedchild
