// A small file system for the tests of what a full disk does: a tmpfs of a
// few KiB mounted on a directory inside a mount namespace of the test
// process's own, so that no other process sees it. Mounting needs root (CI
// runs as root); where the system refuses, Ready() is false with the reason
// and the test skips. The disk goes when the object does.
#pragma once

#include <errno.h>
#include <sched.h>
#include <sys/mount.h>

#include <cstring>
#include <string>

namespace hvqp_test {

class SmallDisk {
public:
    SmallDisk(const std::string& dir, size_t bytes) : dir_(dir) {
        if (!PrivateMounts()) return;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            why_ = std::string("no tmpfs on ") + dir_ + ": " + strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Ready() const { return mounted_; }
    const std::string& Why() const { return why_; }

private:
    // Once per process: its own mount namespace, with every mount private so
    // that nothing mounted here reaches the machine's namespace.
    bool PrivateMounts() {
        static int state = 0;  // 0 not tried, 1 ready, -1 refused
        static std::string refused;
        if (state == 0) {
            state = -1;
            if (unshare(CLONE_NEWNS) != 0) refused = std::string("no mount namespace: ") + strerror(errno);
            else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                refused = std::string("mounts not private: ") + strerror(errno);
            else state = 1;
        }
        why_ = refused;
        return state == 1;
    }

    std::string dir_, why_;
    bool mounted_ = false;
};

}  // namespace hvqp_test
