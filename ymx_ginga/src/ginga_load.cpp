// Opening the Ginga stack, looking up its entry points, loading it with the
// bridge's handlers and the receiver's properties, and unloading it.
#include "ymx_ginga/ginga_load.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "ymx_ginga/ginga_log.h"
#include "ymx_ginga/ginga_state.h"

// Brings the Ginga stack up and down through function pointers looked up in its shared library at
// run time. ginga_load binds the library if needed, loads the stack, registers handlers, passes
// properties, sets the country and finally sets gload; ginga_unload takes the stack down and
// forgets the binding. s_stack_loaded remembers a stack loaded by a LOAD that stopped later, while
// gload marks a LOAD that ran to its end. Shared state is copied under GingaStateLock and the
// stack is called with that lock released, because the notify functions at the end take it to
// store the state.
const char* g_ginga_meminfo_path = "/proc/meminfo";

namespace {

// LOAD and UNLOAD come from binder threads and the test console at once;
// they run one at a time. Taken before, never inside, GingaStateLock.
std::mutex& load_mutex() {
    // Allocated on first use and never deleted, so a thread still running while static objects are
    // destroyed at process exit finds a live mutex.
    static std::mutex* m = new std::mutex;
    return *m;
}

// Guarded by load_mutex.
bool s_stack_loaded = false;   // c_ginga_load ran and no unload since
// Becomes true only when ymx_msg_add_callback returns 0, so a later LOAD that gets that far tries
// a failed subscription again. ginga_unload leaves it alone, since the subscription outlives the
// stack.
bool s_msg_subscribed = false;  // platform messages subscribed (once per process)
char s_mem_total[256];         // the memory property's value, kept for the stack

// A missing symbol is logged but does not fail the binding: the slot becomes null, and whoever
// calls through it has to test it first. The level lets the caller log the loss of some entry
// points less severely than others.
template <typename F>
void bind_one(void* handle, const char* name, int level, const char* missing, F& slot) {
    void* p = dlsym(handle, name);
    slot = reinterpret_cast<F>(p);
    if (!p) GINGA_LOG(level, "%s", missing);
}

// The step number tells which stage of ginga_load or ginga_unload got a non-zero result. Nothing
// is returned, so a failing stack call is logged and the sequence goes on.
void log_ret(int step, int r) {
    if (r != 0) GINGA_LOG(2, "%s->[Ln:%d][RET=%d] ERROR!\n", "new ginga", step, r);
}

// Common tail of the state notify functions. A notification whose b_ok is not 1 leaves the
// previous state in place. It takes GingaStateLock itself, so a caller that already holds the lock
// must not rely on it.
void store_state(BOOL b_ok, GINGA_MW_STATE_T e_cond) {
    if (b_ok != 1) return;
    GingaStateLock lock;
    g_gingaTv.state = e_cond;
}

// One property; name and value go as copies the stack may keep or touch.
void add_property(c_ginga_add_property_fct add, const char* name, const char* value, uint8_t a4, uint8_t a5) {
    // The entry point is optional, so without it the properties are skipped one by one and the
    // LOAD continues.
    if (!add) return;
    std::string n(name), v(value ? value : "");
    // The length counts the terminating zero: "es" goes out with length 3 and an empty value with
    // length 1.
    const int r = add(&n[0], reinterpret_cast<uint8_t*>(&v[0]), static_cast<unsigned>(v.size() + 1), a4, a5);
    log_ret(7, r);
}

// A setting of the receiver; its text, or def when unset or unanswered.
const char* setting(const char* name, const char* def) {
    // The default is handed to the property call and used again when that call returns null, so
    // callers get a non-null string as long as def is one.
    const char* v = ymx_property_get(name, def);
    return v ? v : def;
}

// Scans the file line by line until one begins with MemTotal. The %s conversion skips the padding
// and stops at the next blank, so "MemTotal:   2048000 kB" leaves "2048000" without the unit. The
// width of 255 leaves room for the terminating zero in s_mem_total.
bool read_mem_total() {
    FILE* f = fopen(g_ginga_meminfo_path, "r");
    if (!f) return false;
    char line[1024];
    bool found = false;
    while (!found && fgets(line, sizeof line, f)) found = sscanf(line, "MemTotal:%255s", s_mem_total) == 1;
    fclose(f);
    return found;
}

// Runs only in the LOAD that really loads the stack; one that resumes after a failure does not
// send the properties again. For Argentina with an English menu the stack gets country "ARG",
// system.language "en", captions "es" and location "ARGC1420".
void ginga_tv_property_init(c_ginga_add_property_fct add, MEMBER_COUNTRY country, MEMBER_LANGUAGE language) {
    // Every country other than Argentina takes the Brazilian values.
    const bool arg = country == E_ARGENTINA;
    // The user's personal data goes to the stack only, never to a log.
    add_property(add, "com.sun.dtv.user.languages", "es", 1, 0);
    add_property(add, "com.sun.dtv.user.email", setting("persist.ginga.user.email", ""), 0, 1);
    add_property(add, "com.sun.dtv.user.address", setting("persist.ginga.user.address", ""), 0, 1);
    add_property(add, "com.sun.dtv.location.country", arg ? "ARG" : "BRZ", 0, 1);
    add_property(add, "com.sun.dtv.ui.font.size", "24", 1, 1);
    add_property(add, "com.sun.dtv.persistent.root", "None", 1, 1);
    add_property(add, "com.sun.dtv.net.default.timeout", "5000", 1, 1);
    add_property(add, "com.sun.dtv.user.name", setting("persist.ginga.user.name", ""), 0, 1);
    add_property(add, "com.sun.dtv.rating.parental", "18", 0, 1);
    add_property(add, "system.javaConfiguration", "Non", 1, 1);
    add_property(add, "system.javaProfile", "Non", 1, 1);
    add_property(add, "system.luaVersion", "5.1", 1, 1);
    add_property(add, "system.internet_access", "true", 1, 1);
    // Only Portuguese and Spanish menus are told apart; any other menu language is reported as
    // English.
    const char* lang = language == E_LANGUAGE_PORTUGUESE ? "pt" : language == E_LANGUAGE_SPANISH ? "es" : "en";
    GINGA_LOG(2, "new ginga ,set  system.language, %s, TRUE, FALSE\n", lang);
    add_property(add, "system.language", lang, 1, 0);
    // Captions and subtitles follow the country and not the menu language, so the two can differ.
    const char* caption = arg ? "es" : "pt";
    GINGA_LOG(2, "new ginga ,set  system.caption&&system.subtitle, %s, TRUE, FALSE\n", caption);
    add_property(add, "system.caption", caption, 1, 0);
    add_property(add, "system.subtitle", caption, 1, 0);
    add_property(add, "system.CPU", "CURRENT_system.CPU", 1, 1);
    // When the total cannot be read the property is left out altogether, so the stack is not given
    // an empty or stale figure.
    if (read_mem_total()) add_property(add, "system.memory", s_mem_total, 0, 0);
    add_property(add, "system.operatingSystem", "linux", 1, 1);
    add_property(add, "user.age", "18", 0, 1);
    add_property(add, "user.location", arg ? "ARGC1420" : "BRA01310-000", 0, 1);
    add_property(add, "user.genre", "m", 0, 1);
    add_property(add, "system.returnBitRate", "1000", 1, 1);
    add_property(add, "system.audioType", "stereo", 0, 1);
    add_property(add, "system.audioType", "stereo", 0, 1);
    add_property(add, "system.maker_id", setting("ro.ginga.maker_id", "00000"), 1, 1);
    add_property(add, "system.model_id", setting("ro.ginga.model_id", "YMX-TV"), 1, 1);
    add_property(add, "system.serial_number", setting("ro.ginga.serial_number", "0000000"), 1, 1);
    add_property(add, "system.version_id", setting("ro.ginga.version_id", "0001"), 1, 1);
    add_property(add, "system.mac_address", setting("ro.ginga.mac_address", "00:00:00:00:00:00"), 1, 1);
    add_property(add, "system.made_on", setting("ro.ginga.made_on", "00000"), 1, 1);
    add_property(add, "si.channelNumber", "4.1", 0, 1);
}

// The result of the query is not checked. Starting from 0 keeps the value defined if the call does
// not write it.
MEMBER_COUNTRY system_country() {
    MEMBER_COUNTRY c = static_cast<MEMBER_COUNTRY>(0);
    ymx_channel_get_system_country(&c);
    return c;
}

}  // namespace

// Returns 0 when the library is bound, now or before, and 1 only when it cannot be opened; missing
// symbols do not count as failure. ginga_load calls it with load_mutex held, which keeps two LOADs
// from binding at the same time.
int ginga_interface_init() {
    GINGA_LOG(2, "new ginga_interface_init libginga_sp_client.so enter");
    bool bound;
    {
        GingaStateLock lock;
        bound = ginga_dll_handle != nullptr;
    }
    if (bound) {
        GINGA_LOG(2, "new ginga_interface_init already ok\n");
        return 0;
    }
    // Opened by bare name, so the loader's search path decides which file is used. With RTLD_LAZY
    // the library's own function references are resolved when first called, so an unresolved one
    // does not show here.
    void* h = dlopen("libginga_sp_client.so", RTLD_LAZY);
    if (!h) {
        // Read straight after the failed dlopen, because a later dl call can replace or clear the
        // text. It may be null, hence the fallback in the log call.
        const char* why = dlerror();
        GINGA_LOG(5, "new ginga_interface_init failure dlopen /vendor/lib/libginga_sp_client.so fail, reason: %s\n",
                  why ? why : "");
        return 1;
    }
    GINGA_LOG(2, "new ginga_interface_init load lib ok");
    // Filled as a local table and published in one assignment further down, so other threads never
    // see a half-filled g_ginga.
    ginga_entry_points_s g = {};
// The field name serves both as the symbol to look up and as the member to fill, so the two cannot
// drift apart.
#define GINGA_BIND(field, level, missing) bind_one(h, #field, level, missing, g.field)
    GINGA_BIND(c_ginga_load, 5, "new ginga_interface_init  failure find _c_ginga_load methord\n");
    GINGA_BIND(c_ginga_reg_app_list_cb, 5, "new ginga_interface_init  failure find _c_ginga_reg_app_list_cb\n");
    GINGA_BIND(c_ginga_reg_app_stat_cb, 5, "new ginga_interface_init  failure find _c_ginga_reg_app_stat_cb\n");
    GINGA_BIND(c_ginga_reg_aud_cfg_cb, 5, "new ginga_interface_init  failure find _c_ginga_reg_aud_cfg_cb\n");
    GINGA_BIND(c_ginga_reg_svc_change_cb, 5, "new ginga_interface_init  failure find _c_ginga_reg_svc_change_cb\n");
    GINGA_BIND(c_ginga_reg_tv_vid_resize_cb, 5,
               "new ginga_interface_init  failure find c_ginga_reg_tv_vid_resize_cb\n");
    GINGA_BIND(c_ginga_reg_ott_status_cb, 5, "new ginga_interface_init  failure find _c_ginga_reg_ott_status_cb\n");
    GINGA_BIND(c_ginga_reg_resume_main_tv_cb, 5,
               "new ginga_interface_init  failure find _c_ginga_reg_resume_main_tv_cb\n");
    GINGA_BIND(c_ginga_sc_reg_status_cb, 5, "new ginga_interface_init  failure find c_ginga_sc_reg_status_cb\n");
    GINGA_BIND(c_ginga_set_app_auto_start, 5,
               "new ginga_interface_init  failure find _c_ginga_set_app_auto_start\n");
    GINGA_BIND(c_ginga_screen_setResolution, 5,
               "new ginga_interface_init  failure find _c_ginga_screen_setResolution\n");
    GINGA_BIND(c_ginga_unload, 5, "new ginga_interface_init  failure find _c_ginga_unload\n");
    GINGA_BIND(c_ginga_uninitialize, 5, "new ginga_interface_init  failure find _c_ginga_uninitialize\n");
    GINGA_BIND(c_ginga_initialize, 5, "new ginga_interface_init  failure find _c_ginga_initialize\n");
    GINGA_BIND(c_ginga_active, 5, "new ginga_interface_init  failure find _c_ginga_active\n");
    GINGA_BIND(c_ginga_deactive, 5, "new ginga_interface_init  failure find _c_ginga_deactive\n");
    GINGA_BIND(c_ginga_enable_screen, 5, "new ginga_interface_init  failure find _c_ginga_enable_screen\n");
    GINGA_BIND(c_ginga_set_svc_change_result, 5,
               "new ginga_interface_init  failure find _c_ginga_set_svc_change_result\n");
    GINGA_BIND(c_ginga_send_network_event, 5,
               "new ginga_interface_init  failure find _c_ginga_send_network_event\n");
    GINGA_BIND(c_ginga_send_network_event_ex, 5,
               "new ginga_interface_init  failure find c_ginga_send_network_event_ex\n");
    GINGA_BIND(c_ginga_set_country, 5, "ginga_interface_init  failure find _c_ginga_set_country\n");
    GINGA_BIND(c_ginga_send_key_event, 5, "new ginga_interface_init  failure find _c_ginga_send_key_event\n");
    GINGA_BIND(c_ginga_start_app, 5, "new ginga_interface_init  failure find _c_ginga_start_app\n");
    GINGA_BIND(c_ginga_stop_app, 5, "new ginga_interface_init  failure find c_ginga_stop_app\n");
    GINGA_BIND(c_ginga_add_property, 5, "new ginga_interface_init  failure find _c_ginga_add_property\n");
    GINGA_BIND(c_ginga_get_app_list2, 5, "new ginga_interface_init  failure find _c_ginga_get_app_list2\n");
    GINGA_BIND(c_ginga_get_state, 2, "new ginga_interface_init  failure find _c_ginga_get_state\n");
    GINGA_BIND(c_ginga_add_dialog_callback, 2, "new ginga_interface_init  failure find c_ginga_add_dialog_callback\n");
    GINGA_BIND(c_ginga_remove_dialog_callback, 2,
               "new ginga_interface_init  failure find c_ginga_remove_dialog_callback\n");
    GINGA_BIND(c_ginga_set_app_dialog_confirm, 2,
               "new ginga_interface_init  failure find c_ginga_set_app_dialog_confirm\n");
    GINGA_BIND(c_ginga_wsc_trust_client, 2, "new ginga_interface_init  failure find c_ginga_wsc_trust_client \n");
    GINGA_BIND(c_ginga_wsc_unregister_client, 2,
               "new ginga_interface_init  failure find c_ginga_wsc_unregister_client \n");
    GINGA_BIND(c_ginga_regist_webclient, 2, "new ginga_interface_init  failure find c_ginga_regist_webclient \n");
#undef GINGA_BIND
    {
        GingaStateLock lock;
        // The table and the handle change in the same locked section: whoever sees a non-null
        // handle also sees the entry points that belong to it.
        g_ginga = g;
        ginga_dll_handle = h;
        // A fresh binding starts with no pending dialog and no web clients.
        s_dialog_infos = ymx_ginga_app_dialog_t{};
        s_dialog_infos.eDialogType = EN_YMX_GINGA_DIALOG_MAX;
        g_gingaWscs = Ginga_WSC_S{};
    }
    GINGA_LOG(2, "new ginga_interface_init  dlsym ok");
    return 0;
}

// Reads the property afresh on each call, so a change takes effect without a new LOAD. Unset,
// non-numeric or overflowing text gives 0, while "1abc" gives 1 because only the leading digits
// count. The number must not be reduced to true or false: ginga_load tests it for 0 and the
// selection code tests it for 1.
long ginga_enable_setting() {
    const char* v = ymx_property_get("app.ui.ginga.enable", "0");
    if (!v) return 0;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise make a good value look bad.
    errno = 0;
    const long n = strtol(v, &end, 10);
    if (end == v || errno != 0) return 0;
    return n;
}

// Returns 0 when the stack is loaded and 1 when the library or a required entry point (load,
// set_country, or initialize when it is needed) is missing. Non-zero results from the stack are
// only logged. load_mutex is held to the end, so an UNLOAD waits for the whole sequence.
int ginga_load(int flag) {
    std::lock_guard<std::mutex> serial(load_mutex());
    if (ginga_interface_init() != 0) {
        GINGA_LOG(2, "%s line = %d failed\n", "ginga_load", 1);
        return 1;
    }
    ginga_entry_points_s g;
    bool loaded;
    {
        GingaStateLock lock;
        // A private copy of the table lets the calls below run without GingaStateLock.
        g = g_ginga;
        loaded = gload == 1;
        // Cleared only while the stack is not loaded. After c_ginga_load the stack has a pointer
        // to this record and its handlers may already have written to it, so a resumed LOAD must
        // keep the contents.
        if (!loaded && !s_stack_loaded) g_gingaTv = Ginga_TV_S{};
    }
    // A repeated LOAD ends here with success, before the subscription step, so its flag has no
    // effect.
    if (loaded) {
        GINGA_LOG(2, "new ginga , have load ok \n");
        return 0;
    }
    GINGA_LOG(2, "new ginga , ginga_load flag=%d\n", flag);
    // A LOAD that failed after the stack was loaded left it loaded: this one
    // goes on from the country without loading it again.
    if (!s_stack_loaded) {
        // Checked before anything is changed in the stack, so this failure leaves s_stack_loaded
        // false and the next LOAD starts from the beginning.
        if (!g.c_ginga_load) {
            GINGA_LOG(2, "%s line = %d failed\n", "ginga_load", 4);
            return 1;
        }
        log_ret(4, g.c_ginga_load(ginga_eng_stat_nfy_fct, &g_gingaTv));
        // Set whatever c_ginga_load returned, and before the steps that can still fail. If
        // set_country is missing, for example, this LOAD returns 1 but the next one skips this
        // block.
        s_stack_loaded = true;
        // Each registration is optional and a missing entry point only loses that notification.
        // The user pointer is the global record, which lives as long as the process, so the stack
        // can hold on to it.
        if (g.c_ginga_reg_app_list_cb) log_ret(5, g.c_ginga_reg_app_list_cb(ginga_tv_app_list_nfy_fct, &g_gingaTv));
        if (g.c_ginga_reg_app_stat_cb) log_ret(5, g.c_ginga_reg_app_stat_cb(ginga_tv_app_stat_nfy_fct, &g_gingaTv));
        if (g.c_ginga_reg_aud_cfg_cb)
            log_ret(5, g.c_ginga_reg_aud_cfg_cb(ginga_tv_audio_setting_nfy_fct, &g_gingaTv));
        if (g.c_ginga_reg_svc_change_cb) log_ret(5, g.c_ginga_reg_svc_change_cb(ginga_svc_change_nfy_fct, nullptr));
        if (g.c_ginga_reg_tv_vid_resize_cb)
            log_ret(5, g.c_ginga_reg_tv_vid_resize_cb(ginga_tv_vid_resize_nfy_fct, nullptr));
        if (g.c_ginga_reg_ott_status_cb) log_ret(5, g.c_ginga_reg_ott_status_cb(ginga_ott_status_nfy_fct, nullptr));
        if (g.c_ginga_reg_resume_main_tv_cb)
            log_ret(5, g.c_ginga_reg_resume_main_tv_cb(ginga_resume_main_tv_nfy_fct, nullptr));
        if (g.c_ginga_sc_reg_status_cb) log_ret(5, g.c_ginga_sc_reg_status_cb(ginga_sc_status_nfy_fct, nullptr));
        if (g.c_ginga_add_dialog_callback) log_ret(5, g.c_ginga_add_dialog_callback(ginga_dialog_nfy_fct, nullptr));
        if (g.c_ginga_set_app_auto_start) log_ret(5, g.c_ginga_set_app_auto_start(1));
        if (g.c_ginga_screen_setResolution) log_ret(5, g.c_ginga_screen_setResolution(1280, 720));

        MEMBER_COUNTRY country = system_country();
        // English stands if the menu language query leaves the variable untouched.
        MEMBER_LANGUAGE language = E_LANGUAGE_ENGLISH;
        ymx_setting_get_menu_language(&language);
        ginga_tv_property_init(g.c_ginga_add_property, country, language);
    }

    // Read again outside the block above, because a resumed LOAD skips that block and still needs
    // the current country.
    const MEMBER_COUNTRY country = system_country();
    GINGA_LOG(2, "%s line = %d value=%d\n", "ginga_load", 8, static_cast<int>(country));
    if (!g.c_ginga_set_country) {
        GINGA_LOG(2, "%s line = %d failed\n", "ginga_load", 8);
        return 1;
    }
    // The same two-way split as in the properties: Argentina, or Brazil for everything else.
    const GINGA_COUNTRY_CODE_T code = country == E_ARGENTINA ? GINGA_CNRY_AGR : GINGA_CNRY_BRZ;
    log_ret(8, g.c_ginga_set_country(code));

    // Only a setting of 0 initializes the stack. With any other value the LOAD still completes and
    // gload becomes 1, and a missing c_ginga_initialize is then no error.
    if (ginga_enable_setting() == 0) {
        if (!g.c_ginga_initialize) {
            GINGA_LOG(2, "%s line = %d failed\n", "ginga_load", 9);
            return 1;
        }
        log_ret(9, g.c_ginga_initialize(ginga_init_stat_nfy_fct, &g_gingaTv));
    }
    log_ret(10, g.c_ginga_set_country(code));

    if (g.c_ginga_regist_webclient) {
        GINGA_LOG(2, " _c_ginga_regist_ws_ft \n");
        log_ret(11, g.c_ginga_regist_webclient(ginga_ws_nfy, nullptr));
    } else {
        GINGA_LOG(2, " _c_ginga_regist_ws_ft is null \n");
    }
    {
        GingaStateLock lock;
        // Written after the last step that can fail, so an incomplete LOAD leaves gload at 0 and
        // the next call carries on instead of reporting that it is already loaded.
        gload = 1;
    }
    GINGA_LOG(2, "%s line = %d gload set is 1 \n", "ginga_load", 12);
    // Once per process: a subscription on every LOAD would have each
    // platform message handled once per earlier LOAD.
    if (flag && !s_msg_subscribed) s_msg_subscribed = ymx_msg_add_callback(msg_callback_fn, nullptr) == 0;
    return 0;
}

// Does nothing unless the library is bound and a LOAD ran to its end. After a LOAD that stopped
// halfway it returns early and leaves s_stack_loaded set, so the next LOAD resumes.
void ginga_unload() {
    std::lock_guard<std::mutex> serial(load_mutex());
    void* handle;
    c_ginga_unload_fct unload;
    c_ginga_uninitialize_fct uninitialize;
    int loaded;
    {
        // Everything needed is copied in one locked section, because the stack's notifications
        // during the calls below take the same lock.
        GingaStateLock lock;
        handle = ginga_dll_handle;
        unload = g_ginga.c_ginga_unload;
        uninitialize = g_ginga.c_ginga_uninitialize;
        loaded = gload;
    }
    if (!handle || !unload) {
        GINGA_LOG(2, "%s line = %d failed\n", "ginga_unload", 1);
        return;
    }
    if (loaded == 0) {
        GINGA_LOG(2, "new ginga , have not load ok \n");
        return;
    }
    // Uninitialize is optional and comes before unload, the reverse of the order in ginga_load.
    if (uninitialize) log_ret(3, uninitialize(ginga_uninit_stat_nfy_fct, &g_gingaTv));
    log_ret(3, unload(ginga_eng_stat_nfy_fct, &g_gingaTv));
    // Makes the next LOAD call c_ginga_load and register the handlers and properties again.
    s_stack_loaded = false;
    {
        // The library stays open: the next LOAD gets the same one back.
        GingaStateLock lock;
        // A null handle closes the selection gates, so platform messages arriving after the unload
        // no longer reach the stack. It also makes the next LOAD look up the entry points again.
        ginga_dll_handle = nullptr;
        gload = 0;
        gIsNeedSelected = 0;
        // Cleared after both stack calls, so a state their notifications stored meanwhile does not
        // survive into the next LOAD.
        g_gingaTv = Ginga_TV_S{};
    }
    GINGA_LOG(2, " %s gIsNeedSelected = 0 \n", "ginga_unload");
}

// Passed to both the load and the unload call. Like its siblings below it ignores the user pointer
// and writes to the global record through store_state.
void ginga_eng_stat_nfy_fct(BOOL b_ok, GINGA_MW_STATE_T e_cond, void*) {
    GINGA_LOG(2, "new ginga ,ginga MW state notify b_ok=%d,e_cond=%d\n", b_ok, e_cond);
    store_state(b_ok, e_cond);
}
void ginga_init_stat_nfy_fct(BOOL b_ok, GINGA_MW_STATE_T e_cond, void*) {
    GINGA_LOG(2, "new ginga ,ginga init state notify b_ok=%d,e_cond=%d\n", b_ok, e_cond);
    store_state(b_ok, e_cond);
}
void ginga_uninit_stat_nfy_fct(BOOL b_ok, GINGA_MW_STATE_T e_cond, void*) {
    GINGA_LOG(2, "new ginga ,ginga uninit state notify b_ok=%d,e_cond=%d\n", b_ok, e_cond);
    store_state(b_ok, e_cond);
}
void ginga_active_stat_nfy_fct(BOOL b_ok, GINGA_MW_STATE_T e_cond, void*) {
    GINGA_LOG(2, "new ginga ,ginga active state notify b_ok=%d,e_cond=%d\n", b_ok, e_cond);
    store_state(b_ok, e_cond);
}
void ginga_deactive_stat_nfy_fct(BOOL b_ok, GINGA_MW_STATE_T e_cond, void*) {
    GINGA_LOG(2, "new ginga ,ginga deactive state notify b_ok=%d,e_cond=%d\n", b_ok, e_cond);
    store_state(b_ok, e_cond);
}
// The status is only logged; the return value is 1 whatever the event.
INT32 ginga_sc_status_nfy_fct(GINGA_SC_STATE_EVT_T, void*) {
    GINGA_LOG(2, "new ginga ,ginga_sc_status_nfy_fct\n");
    return 1;
}
INT32 ginga_ott_status_nfy_fct(BOOL, void*) {
    GINGA_LOG(2, "new ginga ,ginga_ott_status_nfy_fct\n");
    return 1;
}
