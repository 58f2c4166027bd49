// The steps of the journal's worker, and a seam through which a test makes one of them
// fail or ends the process there. Steps are counted from 1 since the last plan; the
// program itself never plans a fault.
#pragma once

#include <cerrno>
#include <cstdint>

namespace tavolin::journal {

enum class JournalStep : std::uint8_t {
    Open,   // creating or opening a document's file (or a compacted one)
    Write,  // appending records to a file
    Sync,   // fdatasync of a file, or of the run's folder
    Rename, // a compacted file over the old one
    Remove, // removing a document's file
};

struct JournalFault {
    int at = 0;        // the step (from 1) that fails; 0: none
    int error = EIO;   // the errno it fails with
    bool kill = false; // end the process with SIGKILL at that step instead
    int times = 1;     // how many steps from `at` on fail (a disk that stays full)
};

// Plans a fault for the steps that follow, and starts counting them again.
void PlanJournalFault(const JournalFault& fault);
// The number of steps taken since the last plan.
int JournalStepsTaken();

} // namespace tavolin::journal
