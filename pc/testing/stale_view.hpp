// A file layer that answers looks at names as a network file system with a
// stale attribute cache does (sshfs keeps a looked-up name for 20 s, an NFS
// client for its actimeo), while the calls that act on a name (open,
// unlink, rename) still meet the real directory. A link to a name the view
// holds fails as taken, as sshfs answers it from its cache.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

struct StaleName {
    std::string name;        // the last part of the name, any case
    bool exists = false;     // what a look at it answers
    std::int64_t size = -1;  // a cached size: reads of the file stop there (-1: none)
};

// Replaces the old view; an empty one ends it. The test machine starts
// without one.
void SetStaleView(std::vector<StaleName> view);

// Puts the (empty) view in front of the DOS layer's looks at names: the
// test machine's start does it.
void InstallStaleView();

}  // namespace pc
