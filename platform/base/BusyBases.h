#pragma once
// Waiting for another program's lock on a message base. A wait makes a number
// of tries some time apart. While a user command runs (between the outermost
// BeginCommand and its EndCommand), the base files whose lock stayed held
// through a whole wait are remembered: a wait that asks for it then makes a
// single try at such a file, so one command waits at most once for a base.
#include <chrono>
#include <functional>

namespace BusyBases {

// The outcome of a wait.
enum class Wait { Taken, Busy, Failed };

// Calls `tryOnce` (0 when the lock is taken, else the errno of the try) until
// the lock is taken, a try fails for another reason than another holder
// (EACCES, EAGAIN, EINTR), or `tries` tries were made, `interval` apart.
// `afterBusyTry` runs after each try another holder kept. With `oncePerCommand`
// a file the running command found held gets one try. `err` receives the errno
// of the last try (0 when taken).
Wait Take(int fd, int tries, std::chrono::milliseconds interval, bool oncePerCommand,
          const std::function<int()> &tryOnce, const std::function<void()> &afterBusyTry = {}, int *err = nullptr);

// A user command's span; the spans nest, and the outermost end forgets the
// files found held.
void BeginCommand();
void EndCommand();
bool InCommand();

} // namespace BusyBases
