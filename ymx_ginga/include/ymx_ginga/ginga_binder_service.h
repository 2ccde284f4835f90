// The bridge's outward face: the binder service "pbinder_new_ginga" that
// maps client transactions (codes 2 to 18) onto the function API and
// broadcasts every bridge message to the registered client binders, and the
// service's start-up.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "povatv/Binder.h"
#include "povatv/RemoteCallbackList.h"
#include "ymx_ginga/ymx_ginga_api.h"

// What the service and its start-up take from outside; main fills it with
// the system's values.
struct ginga_service_settings_s {
    // Callers admitted to every code but the web clients' plain status (12,
    // 13): the others change state, the callback slot, or read a dialog's
    // PIN or QR payload. Empty: every caller.
    std::vector<int32_t> allowed_uids;
    // Time limit of one notification's callback transactions: the clients
    // are called side by side, and one that does not answer within it is
    // dropped with its connection's callbacks.
    int32_t callback_timeout_ms = 1000;
    // How long a connection so dropped, and the process that made it, are
    // refused when they register again (0: not at all).
    int32_t callback_backoff_ms = 60000;
    // Start-up: polls of the platform's "init finished" state and the sleep
    // between them; the idle loop's sleep.
    int ready_polls = 200;
    uint32_t ready_sleep_us = 100000;
    uint32_t idle_sleep_us = 500000;
    // Tests end the idle loop; null: never.
    std::function<bool()> stop;
};

// Reads the allow-list text: decimal uids separated by commas or blanks.
// False (and the list left empty) when any word is not a uid.
bool ginga_parse_uid_list(const char* text, std::vector<int32_t>* out);

// Applies the service's settings (allow-list and callback time limit).
void ginga_service_configure(const ginga_service_settings_s& settings);

class pbinder_new_ginga_service : public pova_android::BBinder {
public:
    static pbinder_new_ginga_service* _instance;
    static fpi_error ginga_module_callback(EN_YMX_GINGA_MSG_TYPE msg, int param0, int param1, void* userdata);

    pbinder_new_ginga_service();
    // Registered client binders (for tests).
    int registeredCount() const { return _cbList.getRegisteredCallbackCount(); }

protected:
    ~pbinder_new_ginga_service() override;
    pova_android::status_t onTransact(uint32_t code, const pova_android::Parcel& data, pova_android::Parcel* reply,
                                      uint32_t flags) override;

private:
    // Unregisters every callback of cb's connection; hung: the connection
    // and its process are refused for the back-off. Nothing, and false,
    // when the connection registered again after a drop since epoch (the
    // failed call's notification took its list before that).
    bool dropOwner(const pova_android::sp<pova_android::IBinder>& cb, void* cookie, bool hung, uint64_t epoch);
    // Under the registration lock: unregisters cb (false when it was not
    // registered); gives the caller threads of connections left without a
    // callback back.
    bool unregisterLocked(const pova_android::sp<pova_android::IBinder>& cb);
    void keepCallersLocked();
    struct CallerDeath;
    static pova_android::sp<pova_android::IBinder::DeathRecipient> callerDeath();

    pova_android::RemoteCallbackList _cbList;
    bool _first;
};

// Start-up steps.
extern "C" int pbinder_new_ginga_service_add();
extern "C" void* serviceManagerLoop(void* p);
extern "C" void ginga_proxy_server_init();
extern "C" void server_ginga_init();

// The program: service, loop thread, wait for the platform, capability
// properties, then idle until settings.stop says so (never, in the program).
int ginga_service_main(const ginga_service_settings_s& settings);
