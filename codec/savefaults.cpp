// The fault seam of saving: a planned fault, and the steps the last save took.
#include "codec/savefaults.h"

#include "codec/savesteps.h"

#include <atomic>
#include <csignal>
#include <mutex>
#include <vector>

namespace tavolin {

namespace {

// Guards plannedFault and stepKinds; stepsTaken is atomic so SaveStepsTaken can read it without
// taking this lock.
std::mutex faultMutex;
SaveFault plannedFault;
std::atomic<int> stepsTaken{0};
std::vector<SaveStep> stepKinds; // of the last save, under faultMutex

} // namespace

namespace detail {

// Takes the count, records the kind and copies the planned fault under the lock, then calls onStep
// after releasing it, so a callback that calls PlanSaveFault or SaveStepKind does not deadlock on
// the non-recursive mutex.
int Step(SaveStep kind) {
    SaveFault fault;
    int n = 0;
    {
        std::lock_guard lock(faultMutex);
        n = ++stepsTaken;
        stepKinds.push_back(kind);
        fault = plannedFault;
    }
    if (fault.onStep) {
        fault.onStep(n, kind);
    }
    // With at = 3: steps 1 and 2 return 0 and step 3 fails; step 4 returns 0 unless onward is set,
    // in which case 3 and every later step fail.
    if (fault.at == 0 || n < fault.at || (n > fault.at && !fault.onward)) {
        return 0;
    }
    // SIGKILL cannot be caught, so this call does not return and the error below is not reached.
    if (fault.kill) {
        ::raise(SIGKILL);
    }
    return fault.error;
}

void StartCounting() {
    std::lock_guard lock(faultMutex);
    stepsTaken = 0;
    stepKinds.clear();
}

bool UnnamedFilesRefused() {
    std::lock_guard lock(faultMutex);
    return plannedFault.noUnnamedFiles;
}

} // namespace detail

const char* SaveStepName(SaveStep step) {
    switch (step) {
    case SaveStep::Open:
        return "open";
    case SaveStep::Write:
        return "write";
    case SaveStep::Sync:
        return "sync";
    case SaveStep::Attributes:
        return "attributes";
    case SaveStep::Rename:
        return "rename";
    case SaveStep::SyncFolder:
        return "sync folder";
    case SaveStep::Truncate:
        return "truncate";
    case SaveStep::Read:
        return "read";
    case SaveStep::Link:
        return "link";
    }
    return "?";
}

void PlanSaveFault(const SaveFault& fault) {
    std::lock_guard lock(faultMutex);
    plannedFault = fault;
}

int SaveStepsTaken() {
    return stepsTaken;
}

// A number outside 1..size, including 0, yields Open.
SaveStep SaveStepKind(int n) {
    std::lock_guard lock(faultMutex);
    return n >= 1 && n <= static_cast<int>(stepKinds.size())
               ? stepKinds[static_cast<std::size_t>(n - 1)]
               : SaveStep::Open;
}

} // namespace tavolin
