// The steps of a save, and a seam through which a test makes one of them fail or ends
// the process there. A save counts its steps from 1; the program itself never plans a
// fault.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>

namespace tavolin {

enum class SaveStep : std::uint8_t {
    Open,       // creating the file beside, or a backup copy, or opening for reading
    Write,      // one block of bytes
    Sync,       // fsync of a file, or its close
    Attributes, // owner, group, mode or an extended attribute of the new file
    Rename,     // the new file over the old one
    SyncFolder, // fsync of the folder
    Truncate,   // cutting a file rewritten in place to its length
    Read,       // reading the old bytes for a backup copy
    Link,       // giving the new file, written unnamed, its temporary name
};

const char* SaveStepName(SaveStep step);

struct SaveFault {
    int at = 0;                  // the step (from 1) that fails; 0: none
    int error = EIO;             // the errno it fails with
    bool kill = false;           // end the process with SIGKILL at that step instead
    bool onward = false;         // every later step fails too (a restore fails as well)
    bool noUnnamedFiles = false; // the file system creates no unnamed files (O_TMPFILE)
    // Called at every step (its number and kind) before it runs, so that a test can
    // play another program there.
    std::function<void(int n, SaveStep kind)> onStep = {};
};

// Plans a fault for the saves that follow, until planned again ({} plans none).
void PlanSaveFault(const SaveFault& fault);

// The steps taken by the last save, and the kind of step number n of it.
int SaveStepsTaken();
SaveStep SaveStepKind(int n);

} // namespace tavolin
