#pragma once

#include <memory>

class QString;

namespace kestrine {

// One run per output folder: an advisory lock in the folder. A lock whose
// holder has died never blocks. Taking the lock finishes the commits that a
// killed run left half done.
class HarvestFolderLock {
public:
    // Throws AppError naming the other process (program and process id) when
    // the folder is in use, or when the lock cannot be made.
    explicit HarvestFolderLock(const QString& folder);
    ~HarvestFolderLock(); // releases
    HarvestFolderLock(const HarvestFolderLock&) = delete;
    HarvestFolderLock& operator=(const HarvestFolderLock&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kestrine
