// The files a save makes beside the one it saves: the new file, written unnamed where
// the file system allows and named ".NAME.tavolin-XXXXXX" only right before it is
// renamed over the old one, and the backup copy ".NAME.tavolin-backup-XXXXXX" of an
// in-place rewrite. A new file is locked (flock) for as long as the save holds it, so
// that RemoveSaveLeftovers can tell the leftovers of a killed save from files another
// running save is still writing. Internal to the codec.
#pragma once

#include "codec/posixfile.h"

#include <string>
#include <sys/types.h>

namespace tavolin::detail {

std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

class Scratch {
public:
    Scratch() = default;
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() { Discard(); }

    // Creates the new file for a save of folder/name, locked; unnamed when `unnamed`
    // and the file system allows it, else named at once. 0 or the errno.
    int CreateNew(const std::string& folder, const std::string& name, mode_t mode, bool unnamed);
    // Creates a backup copy, named at once. 0 or the errno.
    int CreateBackup(const std::string& folder, const std::string& name);
    // Gives an unnamed file its name (nothing to do for a named one); 0 or the errno.
    int Name();

    int fd() const { return fd_.get(); }
    // The file's name (empty while it is unnamed).
    const std::string& path() const { return path_; }
    // Closes the file for writing as a step: 0 or the errno (close reports delayed
    // write errors). The lock stays until the file is kept or discarded.
    int Close();
    // The file is now the saved one (renamed) or a kept copy: forget it, unlock it.
    void Keep();
    // Removes the file, if it has a name, and unlocks it.
    void Discard();

private:
    int createNamed(mode_t mode);
    Fd fd_;
    Fd hold_; // a duplicate of fd_ that keeps the lock after fd_ is closed
    std::string folder_;
    std::string base_; // ".NAME.tavolin-"
    std::string path_;
};

// Removes the new files that killed saves of the file left beside it: named as a
// save names them, owned by this user, and held by no running save. Backup copies
// are never removed. Returns how many were removed; failures are passed over.
int RemoveLeftoversBeside(const std::string& target);

} // namespace tavolin::detail
