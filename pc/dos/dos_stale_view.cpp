// The stale view that tests put in front of looks at names.
#include <cerrno>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/dos/dos_test_support.hpp"
#include "pc/dos/internal/dos_host.hpp"
#include "pc/machine/state_reset.hpp"

namespace pc {
namespace {

std::vector<StaleName> staleView;

const StaleName* Find(std::string_view name) {
    const std::size_t slash = name.find_last_of("/\\:");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    for (const StaleName& entry : staleView)
        if (entry.name.size() == name.size() && strncasecmp(entry.name.data(), name.data(), name.size()) == 0)
            return &entry;
    return nullptr;
}

}  // namespace

void SetStaleView(std::vector<StaleName> view) { staleView = std::move(view); }

namespace dosinternal {

int LookAt(int dir, const std::string& name, struct stat& st) {
    if (const StaleName* stale = Find(name)) {
        if (!stale->exists) return ENOENT;
        st = {};
        st.st_mode = S_IFREG | 0644;
        st.st_nlink = 1;
        st.st_size = stale->size < 0 ? 0 : stale->size;
        return 0;
    }
    return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int LinkAt(int fromDir, const std::string& from, int toDir, const std::string& to) {
    // The client asks its cache whether the new name is taken before it asks
    // the server (sshfs does): a name it still holds fails as taken.
    if (const StaleName* stale = Find(to); stale != nullptr && stale->exists) return EEXIST;
    return linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) == 0 ? 0 : errno;
}

std::int64_t CachedSize(std::string_view name) {
    const StaleName* stale = Find(name);
    return stale != nullptr ? stale->size : -1;
}

void ForgetStaleView() { staleView.clear(); }

namespace {
const StateReset reset{StateOwner::Machine, ForgetStaleView};
}  // namespace

}  // namespace dosinternal
}  // namespace pc
