// The check of a device path named for a host line. A regular file or a
// directory is never a line: writing the caller's output into it would
// overwrite its bytes with ANSI codes.
#include "pc/host_line/host_line_check.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/console/console.hpp"

namespace pc {

std::string HostLineDeviceRefusal(const char* path) {
    struct stat st {};
    if (stat(path, &st) != 0) return std::strerror(errno);
    if (!(S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode)))
        return "not a terminal, socket, FIFO or character device";
    if (faccessat(AT_FDCWD, path, R_OK | W_OK, AT_EACCESS) != 0) return std::strerror(errno);
    return {};
}

std::string HostLineNameRefusal(const char* name) {
    if (std::strcmp(name, "stdio") == 0 || std::strncmp(name, "fd:", 3) == 0) return {};
    return HostLineDeviceRefusal(name);
}

void ReportHostLineRefusal(int n, const char* name, const std::string& reason) {
    char line[400];
    std::snprintf(line, sizeof line, "QUELLIX_COM%d=%s refused: %s", n, name, reason.c_str());
    ConWriteLine(line);
    std::fprintf(stderr, "quellix: %s\n", line);
}

}  // namespace pc
