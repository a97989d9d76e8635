#pragma once
// The program's worker processes (platform/Worker.h) that this test process started, found as the
// kernel lists them, so that a test can kill one from outside as a crash or an OOM killer would.

#include <sys/types.h>

#include <vector>

namespace folvane::test {

/// The children of this process that run folvane-worker.
std::vector<pid_t> WorkerPids();
/// Kills each of them with SIGKILL; how many there were.
int KillWorkers();

}  // namespace folvane::test
