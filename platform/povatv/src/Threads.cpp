/*
 * Hands a std::function to a new detached pthread through the heap, since the thread may outlive
 * the call that starts it.
 */
#include "Threads.h"

#include <pthread.h>

namespace povatv_internal {

namespace {
void* runBody(void* p) {
    auto* body = static_cast<std::function<void()>*>(p);
    (*body)();
    delete body;
    return nullptr;
}
}  // namespace

bool startDetached(std::function<void()> body, size_t stack) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stack > 0) pthread_attr_setstacksize(&attr, stack);
    auto* held = new std::function<void()>(std::move(body));
    pthread_t t;
    const bool made = pthread_create(&t, &attr, runBody, held) == 0;
    pthread_attr_destroy(&attr);
    // runBody never got it, so it is still owned here; once the thread exists, only runBody may
    // delete it.
    if (!made) delete held;
    return made;
}

}  // namespace povatv_internal
