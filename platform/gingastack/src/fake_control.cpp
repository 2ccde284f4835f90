// Control of the fake stack from another process: with
// GINGA_FAKE_CONTROL_SOCKET=PATH set when the library is loaded, a stream
// socket at PATH takes one request per line, "emit NAME" (ginga_fake_emit)
// "app_list N" (c_ginga_get_app_list2 answers N records app00.., named
// "Application 00".., as the app_list emission carries) or "journal", and answers "| ..." lines, then "OK RESULT".
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gingastack/ginga_fake.h"
#include "ymx_ginga/ginga_stack.h"

namespace {

void answer(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        const ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
}

void serve(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1) {
        if (c != '\n') {
            if (line.size() < 256) line += c;
            continue;
        }
        if (line.compare(0, 5, "emit ") == 0) {
            answer(fd, "OK " + std::to_string(ginga_fake_emit(line.c_str() + 5)) + "\n");
        } else if (line.compare(0, 9, "app_list ") == 0) {
            const unsigned n = static_cast<unsigned>(strtoul(line.c_str() + 9, nullptr, 10)) % 65;
            std::vector<GINGA_APP_INFO_T> apps(n);
            for (unsigned i = 0; i < n; ++i) {
                memset(&apps[i], 0, sizeof apps[i]);
                snprintf(apps[i].s_id, sizeof apps[i].s_id, "app%02u", i);
                snprintf(apps[i].s_name, sizeof apps[i].s_name, "Application %02u", i);
                apps[i].e_ctrl_code = GINGA_APP_CC_AUTOSTART;
                apps[i].b_user_visible = 1;
            }
            ginga_fake_set_app_list(apps.data(), n, n);
            answer(fd, "OK 0\n");
        } else if (line == "journal") {
            std::string buf(ginga_fake_journal(nullptr, 0) + 1, '\0');
            ginga_fake_journal(&buf[0], buf.size());
            std::string out;
            for (size_t a = 0, b; a < strlen(buf.c_str()); a = b + 1) {
                b = buf.find('\n', a);
                if (b == std::string::npos) b = strlen(buf.c_str());
                out += "| " + buf.substr(a, b - a) + "\n";
            }
            answer(fd, out + "OK 0\n");
        } else {
            answer(fd, "ERR unknown\n");
        }
        line.clear();
    }
    close(fd);
}

// A detached thread running fn(arg); false when it cannot start.
bool startDetached(void *(*fn)(void *), void *arg) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t t;
    const bool made = pthread_create(&t, &attr, fn, arg) == 0;
    pthread_attr_destroy(&attr);
    return made;
}

void *serveConnection(void *p) {
    serve(static_cast<int>(reinterpret_cast<intptr_t>(p)));
    return nullptr;
}

void *acceptLoop(void *p) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(p));
    for (;;) {
        const int c = accept(fd, nullptr, nullptr);
        if (c < 0) return nullptr;
        if (!startDetached(serveConnection, reinterpret_cast<void *>(static_cast<intptr_t>(c)))) {
            answer(c, "ERR no thread\n");
            close(c);
        }
    }
}

struct ControlSocket {
    ControlSocket() {
        const char* path = getenv("GINGA_FAKE_CONTROL_SOCKET");
        if (!path || !*path || strlen(path) >= sizeof(sockaddr_un{}.sun_path)) return;
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0) return;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strcpy(addr.sun_path, path);
        unlink(path);
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
            close(fd);
            return;
        }
        // Threads that cannot start fail what needed them, never the
        // process: no control socket, or that connection answered and closed.
        if (!startDetached(acceptLoop, reinterpret_cast<void *>(static_cast<intptr_t>(fd)))) {
            fprintf(stderr, "gingastack: no thread for the control socket %s\n", path);
            close(fd);
            unlink(path);
        }
    }
};
const ControlSocket g_control;

}  // namespace
