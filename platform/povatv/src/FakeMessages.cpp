// Platform messages (delivered on the platform's message thread) and the
// test console (commands run on the console thread).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>

#include "FakeTv.h"
#include "Threads.h"
#include "povatv/fake_tv.h"

namespace {

// The message and console threads' stacks: what runs on them is the
// handlers' own work (a bridge command, a broadcast), not deep.
constexpr size_t kPlatformThreadStack = 512 * 1024;

// --- messages ------------------------------------------------------------

struct Messages {
    std::mutex lock;
    std::condition_variable cv;      // work for the thread
    std::condition_variable idleCv;  // everything delivered
    // Each entry is a callback and its tag. The thread works from a copy of this list, so an
    // addition takes effect with the next message taken from the queue.
    std::vector<std::pair<ymx_msg_cb, void*>> subscribers;
    std::deque<st_msg_notify_t> queue;
    // True from the moment a message leaves the queue until its last callback has returned. An
    // empty queue alone does not mean that delivery is over.
    bool delivering = false;
    bool started = false;
};

// Created on first use and never freed, so the endless detached thread can go on using it while
// the process shuts down.
Messages& messages() {
    static Messages* m = new Messages;
    return *m;
}

// Takes one message at a time and calls the subscribers in the order they were added. The lock is
// held except while callbacks run, so a callback may inject messages or subscribe. One that calls
// waitMessagesDelivered waits for itself and gets false at the timeout.
void messageThread() {
    Messages& m = messages();
    std::unique_lock<std::mutex> lk(m.lock);
    for (;;) {
        m.cv.wait(lk, [&] { return !m.queue.empty(); });
        st_msg_notify_t msg = m.queue.front();
        m.queue.pop_front();
        // Set under the same hold of the lock as the pop; otherwise a waiter could see an empty
        // queue and take the message for delivered.
        m.delivering = true;
        const auto subs = m.subscribers;
        lk.unlock();
        for (const auto& s : subs) {
            st_msg_notify_t copy = msg;  // a subscriber may scribble on its copy
            s.first(&copy, s.second);
        }
        lk.lock();
        m.delivering = false;
        // A callback may have queued more messages meanwhile, so waiters are woken only once the
        // queue has run dry.
        if (m.queue.empty()) m.idleCv.notify_all();
    }
}

// False (logged) when the thread cannot start: tried again next time.
bool startMessageThreadLocked(Messages& m) {
    if (m.started) return true;
    if (!povatv_internal::startDetached(messageThread, kPlatformThreadStack)) {
        std::fprintf(stderr, "povatv: no thread for platform messages\n");
        return false;
    }
    // Set only after a successful start, which is what lets a later call try again.
    m.started = true;
    return true;
}

// --- console -------------------------------------------------------------

constexpr size_t kMaxArgs = 6;

struct Console {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<povatv_fake::ConsoleCommand> commands;
    std::deque<std::function<void()>> jobs;
    bool started = false;
};

Console& console() {
    static Console* c = new Console;
    return *c;
}

// Runs the jobs one after another with the lock released. A command that calls runConsole itself
// gets -3, as its inner job cannot start before the outer one ends.
void consoleThread() {
    Console& c = console();
    std::unique_lock<std::mutex> lk(c.lock);
    for (;;) {
        c.cv.wait(lk, [&] { return !c.jobs.empty(); });
        std::function<void()> job = std::move(c.jobs.front());
        c.jobs.pop_front();
        lk.unlock();
        job();
        // Drops the job's hold on its arguments and its Done before the lock is taken again, so
        // their destructors do not run under it.
        job = nullptr;
        lk.lock();
    }
}

// One parsed word: s is used when text is true, value otherwise.
struct Arg {
    bool text;
    int value;
    std::string s;
};

// Calls fn with the arguments' own types, one instantiation per shape.
template <typename... A>
void callTyped(void* fn, std::vector<Arg>& args, size_t idx, A... a) {
    // Each step moves one argument from the run-time list into the type list A. With format "si"
    // and the words "abc 5", the calls go from callTyped<> to callTyped<char*> to callTyped<char*,
    // int>, which then calls fn as void (*)(char*, int).
    if (idx == args.size()) {
        reinterpret_cast<void (*)(A...)>(fn)(a...);
        return;
    }
    // Ends the compile-time recursion, which would otherwise instantiate shapes without limit.
    // ymx_nvqi_addCommand refuses longer formats, so no registered command gets past this bound.
    if constexpr (sizeof...(A) < kMaxArgs) {
        if (args[idx].text) {
            // The command gets a writable pointer into args, valid only as long as args lives.
            callTyped<A..., char*>(fn, args, idx + 1, a..., &args[idx].s[0]);
        } else {
            callTyped<A..., int>(fn, args, idx + 1, a..., args[idx].value);
        }
    }
}

bool parseInt(const std::string& w, int* out) {
    // strtoll would read an empty word as 0 with end at the terminator, and the checks below would
    // accept it.
    if (w.empty()) return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 takes the base from the prefix: "16", "0x10" and "020" all give 16.
    const long long v = std::strtoll(w.c_str(), &end, 0);
    // The upper bound is the unsigned one: 0xFFFFFFFF passes and becomes -1, while 0x100000000 is
    // refused. Trailing characters, as in "12x", are refused too.
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > UINT32_MAX) return false;
    *out = static_cast<int>(static_cast<int64_t>(v));  // 0xFFFFFFFF style words wrap like the console's
    return true;
}

}  // namespace

namespace povatv_fake {

// True means queued, not delivered; waitMessagesDelivered tells when the callbacks have returned.
// On false nothing was queued.
bool injectMessage(int32_t msg, int32_t data1, int32_t data2) {
    Messages& m = messages();
    std::lock_guard<std::mutex> lk(m.lock);
    if (!startMessageThreadLocked(m)) return false;
    st_msg_notify_t n;
    std::memset(&n, 0, sizeof(n));
    n.msg = msg;
    n.data1 = data1;
    n.data2 = data2;
    m.queue.push_back(n);
    m.cv.notify_one();
    return true;
}

// Waits for the whole queue, including messages added during the wait. False means the timeout
// passed first.
bool waitMessagesDelivered(int timeoutMs) {
    Messages& m = messages();
    std::unique_lock<std::mutex> lk(m.lock);
    return m.idleCv.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                             [&] { return m.queue.empty() && !m.delivering; });
}

int messageSubscriberCount() {
    Messages& m = messages();
    std::lock_guard<std::mutex> lk(m.lock);
    return static_cast<int>(m.subscribers.size());
}

std::vector<ConsoleCommand> consoleCommands() {
    Console& c = console();
    std::lock_guard<std::mutex> lk(c.lock);
    return c.commands;
}

// Returns 0 when the command has run, -1 for an unknown name, -2 when the words do not fit the
// format, -3 on timeout and -4 without a thread. A timeout does not cancel the job: it still runs
// later.
int runConsole(const std::string& line, int timeoutMs) {
    std::istringstream in(line);
    std::string name, w;
    in >> name;
    std::vector<std::string> words;
    while (in >> w) words.push_back(w);

    ConsoleCommand cmd{};
    bool found = false;
    Console& c = console();
    {
        std::lock_guard<std::mutex> lk(c.lock);
        for (const ConsoleCommand& k : c.commands) {
            if (k.command == name) {
                // Copied so that the lock can be released before the words are parsed.
                cmd = k;
                found = true;
                break;
            }
        }
    }
    if (!found) return -1;
    if (words.size() != cmd.format.size()) return -2;
    auto args = std::make_shared<std::vector<Arg>>();
    for (size_t i = 0; i < words.size(); ++i) {
        Arg a{cmd.format[i] == 's', 0, std::string()};
        if (a.text) a.s = words[i];
        else if (!parseInt(words[i], &a.value)) return -2;
        args->push_back(std::move(a));
    }
    struct Done {
        std::mutex lock;
        std::condition_variable cv;
        bool done = false;
    };
    // Shared with the job, which may finish after this call has timed out and returned.
    auto done = std::make_shared<Done>();
    void* fn = cmd.function;
    {
        std::lock_guard<std::mutex> lk(c.lock);
        if (!c.started) {
            if (!povatv_internal::startDetached(consoleThread, kPlatformThreadStack)) {
                std::fprintf(stderr, "povatv: no thread for the test console\n");
                return -4;
            }
            c.started = true;
        }
        // The job owns args and done through its shared pointers, so the text pointers given to
        // the command stay valid while it runs.
        c.jobs.push_back([fn, args, done] {
            callTyped<>(fn, *args, 0);
            std::lock_guard<std::mutex> dl(done->lock);
            done->done = true;
            done->cv.notify_all();
        });
        c.cv.notify_one();
    }
    std::unique_lock<std::mutex> dl(done->lock);
    // The predicate is checked before waiting, so a job that finished already is not missed.
    return done->cv.wait_for(dl, std::chrono::milliseconds(timeoutMs), [&] { return done->done; }) ? 0 : -3;
}

}  // namespace povatv_fake

extern "C" {

fpi_error ymx_msg_add_callback(ymx_msg_cb callback, void* tag) {
    povatv_fake_internal::journalNote(povatv_fake_internal::format("ymx_msg_add_callback(%p,%p)", reinterpret_cast<void*>(callback), tag));
    if (!callback) return 1;
    Messages& m = messages();
    std::lock_guard<std::mutex> lk(m.lock);
    // Without its thread now the subscription stands: the thread starts
    // with the next message (or that message fails).
    startMessageThreadLocked(m);
    for (const auto& s : m.subscribers) {
        // The same callback with the same tag counts once and still succeeds; with another tag it
        // is a second subscription.
        if (s.first == callback && s.second == tag) return 0;
    }
    m.subscribers.emplace_back(callback, tag);
    return 0;
}

// The function must return void and take exactly what argument_format spells, int for 'i' and
// char* for 's', because callTyped casts the bare pointer to that shape.
int ymx_nvqi_addCommand(const char* command, const char* function_name, const char* help,
                        const char* argument_format, void* function) {
    povatv_fake_internal::journalNote(std::string("ymx_nvqi_addCommand(") + (command ? command : "(null)") + ")");
    if (!command || !*command || !function) return 1;
    const std::string fmt = argument_format ? argument_format : "";
    if (fmt.size() > kMaxArgs || fmt.find_first_not_of("is") != std::string::npos) return 1;
    Console& c = console();
    std::lock_guard<std::mutex> lk(c.lock);
    for (const auto& k : c.commands) {
        // The first registration of a name stays; a second one is refused.
        if (k.command == command) return 1;
    }
    c.commands.push_back(povatv_fake::ConsoleCommand{command, function_name ? function_name : "",
                                                     help ? help : "", fmt, function});
    return 0;
}

}  // extern "C"
