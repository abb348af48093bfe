// The stale view in front of the DOS layer's looks at names.
#include "pc/testing/stale_view.hpp"

#include <cerrno>
#include <strings.h>
#include <sys/stat.h>

#include "pc/dos/internal/dos_host.hpp"

namespace pc {
namespace {

using dosinternal::kHostNameLooks;

std::vector<StaleName> staleView;

const StaleName* Find(std::string_view name) {
    const std::size_t slash = name.find_last_of("/\\:");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    for (const StaleName& entry : staleView)
        if (entry.name.size() == name.size() && strncasecmp(entry.name.data(), name.data(), name.size()) == 0)
            return &entry;
    return nullptr;
}

int StaleLookAt(int dir, const std::string& name, struct stat& st) {
    if (const StaleName* stale = Find(name)) {
        if (!stale->exists) return ENOENT;
        st = {};
        st.st_mode = S_IFREG | 0644;
        st.st_nlink = 1;
        st.st_size = stale->size < 0 ? 0 : stale->size;
        return 0;
    }
    return kHostNameLooks.lookAt(dir, name, st);
}

int StaleLinkAt(int fromDir, const std::string& from, int toDir, const std::string& to) {
    // The client asks its cache whether the new name is taken before it asks
    // the server (sshfs does): a name it still holds fails as taken.
    if (const StaleName* stale = Find(to); stale != nullptr && stale->exists) return EEXIST;
    return kHostNameLooks.linkAt(fromDir, from, toDir, to);
}

std::int64_t StaleCachedSize(std::string_view name) {
    const StaleName* stale = Find(name);
    return stale != nullptr ? stale->size : -1;
}

}  // namespace

void SetStaleView(std::vector<StaleName> view) { staleView = std::move(view); }

void InstallStaleView() {
    staleView.clear();
    dosinternal::nameLooks = {StaleLookAt, StaleLinkAt, StaleCachedSize};
}

}  // namespace pc
