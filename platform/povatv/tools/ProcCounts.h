// What a process holds, as /proc shows it: its threads and its open
// descriptors, for tests that bound what peers make a service create.
#pragma once
#include <dirent.h>
#include <sys/types.h>

#include <string>

namespace povatv_echo {

// The entries of /proc/<pid>/<what>, 0 when the process is gone.
inline int procEntries(pid_t pid, const char* what) {
    int n = 0;
    if (DIR* d = opendir(("/proc/" + std::to_string(pid) + "/" + what).c_str())) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}
inline int threadsOf(pid_t pid) { return procEntries(pid, "task"); }
inline int descriptorsOf(pid_t pid) { return procEntries(pid, "fd"); }

}  // namespace povatv_echo
