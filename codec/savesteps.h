// The steps of a save as the writer takes them: each one counted, and failed or ended
// there when a test planned it (savefaults.h). Internal to the codec.
#pragma once

#include "codec/savefaults.h"

#include <cerrno>

namespace tavolin::detail {

// Counts a step; returns the errno of a fault planned for it, or 0.
int Step(SaveStep kind);

// Starts counting the steps of a new save.
void StartCounting();

// Whether the planned fault pretends that the file system creates no unnamed files.
bool UnnamedFilesRefused();

// Runs a system call as a step: 0, or the errno of its failure or of a planned fault.
template <class Call> int Do(SaveStep kind, Call call) {
    if (int err = Step(kind); err != 0) {
        return err;
    }
    while (true) {
        if (call() >= 0) {
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

} // namespace tavolin::detail
