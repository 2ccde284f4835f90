// The stack's interactive applications (list, state, start and stop) and
// the picture and sound news it relays to the clients.
#include <cstdlib>
#include <cstring>

#include "ginga_copy.h"
#include "ymx_ginga/ginga_load.h"
#include "ymx_ginga/ginga_log.h"
#include "ymx_ginga/ginga_state.h"

namespace {

// The client record's texts have the same sizes (17 and 257), so these two limits also serve when
// cached texts are copied out to a caller.
constexpr size_t kIdChars = sizeof(GingaAppMemery_S::appId) - 1;      // 16
constexpr size_t kNameChars = sizeof(GingaAppMemery_S::appName) - 1;  // 256
// Number of channel records allocated for one lookup, and also the limit on how many are examined.
constexpr uint32_t kSvcChannelRoom = 100;
constexpr uint32_t kSvcChannelMask = 0x64004;
constexpr uint32_t kAnyServiceType = 0xFFFFFFFFu;

// One cache slot from one of the stack's records: ids and names cut to the
// cache's fields, whatever the stack left in its own.
void slot_from_stack(GingaAppMemery_S& slot, const GINGA_APP_INFO_T& app) {
    // Clears the whole slot first, so the state, control code and flags are zero afterwards. A
    // caller that wants to keep any of them has to save it before the call and write it back
    // after, as the list notification does with isRunning.
    slot = GingaAppMemery_S{};
    ginga_copy_text(slot.appId, app.s_id, kIdChars);
    ginga_copy_text(slot.appName, app.s_name, kNameChars);
}

}  // namespace

void ginga_tv_vid_resize_nfy_fct(void*) {
    GINGA_LOG(2, "new ginga ,ginga_tv_vid_resize_nfy_fct\n");
    ginga_relay_message(EN_YMX_GINGA_MSG_TYPE_STATE, 2, 0);
}

// Puts the current channel back on screen: looks up its id, plays it, notes under the lock that
// the same programme was played again, then tells the clients with STATE kind 3. The stack gets 1
// whatever the platform calls return.
INT32 ginga_resume_main_tv_nfy_fct(void*) {
    GINGA_LOG(2, "new ginga ,ginga_resume_main_tv_nfy_fct\n");
    uint32_t id = 0;
    ymx_channel_get_current_channelId_by_servicetype(kAnyServiceType, &id);
    GINGA_LOG(2, "new ginga ,play channelid =%d \n", static_cast<int>(id));
    ymx_channel_play(id);
    GINGA_LOG(2, "new ginga ,play current\n");
    {
        // The inner block releases the lock before the relay below, which takes the same
        // non-recursive lock to copy the callback slot and would otherwise block on itself.
        GingaStateLock lock;
        gIsSameProgram = 1;
    }
    ginga_relay_message(EN_YMX_GINGA_MSG_TYPE_STATE, 3, 0);
    return 1;
}

void ginga_tv_audio_setting_nfy_fct(GINGA_AV_AUD_CFG_T* cfg, void*) {
    GINGA_LOG(2, "new ginga ,enter ginga_tv_audio_setting_nfy_fct\n");
    if (!cfg) {
        GINGA_LOG(2, "%s line = %d failed\n", "ginga_tv_audio_setting_nfy_fct", 1);
        return;
    }
    // Relayed from our own copy: the stack's record is only borrowed.
    auto* copy = static_cast<GINGA_AV_AUD_CFG_T*>(malloc(sizeof(GINGA_AV_AUD_CFG_T)));
    // Without memory the message is dropped and the function just ends. The relay passes two plain
    // integers, so the copy can be freed as soon as it returns.
    if (copy) {
        memcpy(copy, cfg, sizeof *copy);
        ginga_relay_message(EN_YMX_GINGA_MSG_TYPE_AUDIO_SETTING_CHANGE, ginga_enum_word(copy->t_cfg_type),
                            static_cast<int>(copy->i1_value));
        free(copy);
    }
    GINGA_LOG(2, "new ginga ,ginga_tv_audio_setting_nfy_fct\n");
}

// Tunes to the service the stack asks for: lists the platform's channels, plays the first whose
// serviceId matches, then reports result 0 to the stack. Clients get STATE kind 1 even when no
// channel matched or the list could not be read; a missing binding, a null request or failed
// memory ends the call before that.
void ginga_svc_change_nfy_fct(GINGA_NW_SVC_SELECT_T* sel, void*) {
    GINGA_LOG(2, "new ginga ,ginga_svc_change_nfy_fct\n");
    bool bound;
    c_ginga_set_svc_change_result_fct answer;
    {
        GingaStateLock lock;
        bound = ginga_dll_handle != nullptr;
        // The entry point is copied together with the binding check, because playing the channel
        // and answering the stack must both happen with the lock released.
        answer = g_ginga.c_ginga_set_svc_change_result;
    }
    if (!bound || !sel) {
        GINGA_LOG(2, "%s line = %d failed\n", "ginga_svc_change_nfy_fct", 1);
        return;
    }
    const UINT16 service = sel->ui2_svl_id;
    auto* list = static_cast<ymx_channel_info_t*>(calloc(kSvcChannelRoom, sizeof(ymx_channel_info_t)));
    if (!list) {
        GINGA_LOG(2, "%s line = %d calloc memory error!\n", "ginga_svc_change_nfy_fct", 2);
        return;
    }
    // Goes in as the room in records and comes back as the platform's count. If it came back as
    // 130, the loop would still stop at 100, the end of the allocation.
    uint32_t count = kSvcChannelRoom;
    if (ymx_channel_get_channellist_by_mask(kSvcChannelMask, list, &count) == 0 && count > 0) {
        if (count > kSvcChannelRoom) {
            // The platform's count, checked against the room it was given.
            GINGA_LOG(2, "new ginga ,channel list count=%u, only %u examined\n", count, kSvcChannelRoom);
            count = kSvcChannelRoom;
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (list[i].serviceId != service) continue;
            ymx_channel_play(static_cast<uint16_t>(list[i].channelId));
            // Answered after the play call, and only for a match. The break keeps a second channel
            // with the same serviceId from being played and answered too: for serviceIds 3, 5, 5
            // and a request for 5, the second entry alone is used.
            if (answer) answer(0);
            break;
        }
    }
    free(list);
    GINGA_LOG(2, "new ginga ,sendNetworkEvent out\n");
    ginga_relay_message(EN_YMX_GINGA_MSG_TYPE_STATE, 1, 0);
}

// Records an application's new state in its cache slot and as the current application, then relays
// it as STATE kind 0. An id that is not cached still becomes the current one, and the message goes
// out even when the cache is empty.
void ginga_tv_app_stat_nfy_fct(const CHAR* s_app_id, GINGA_APP_STATE_T e_cond, void*) {
    if (!s_app_id) {
        GINGA_LOG(2, "new ginga ,app state notify app_id error,return!\n");
        return;
    }
    // An id is at most 16 characters (the stack's id field): one byte more
    // tells a longer one, which matches no cached application.
    char id[kIdChars + 1];
    // Looks at 17 bytes at most, so an unterminated id is not read further. A 16-character id
    // gives 16 and fits; a longer one gives 17 and does not.
    const bool fits = strnlen(s_app_id, kIdChars + 1) <= kIdChars;
    ginga_copy_text(id, s_app_id, kIdChars);
    GINGA_LOG(2, "new ginga ,app state notify s_app_id =%s,e_cond=%d\n", id, e_cond);
    int nums;
    {
        GingaStateLock lock;
        nums = g_gingaTv.app_nums;
        // Testing fits here matters because id is already cut: a 20-character id could otherwise
        // match a cached application that shares its first 16 characters.
        for (int i = 0; fits && i < nums && i < GINGA_APP_LIST_LENGTH; ++i) {
            GingaAppMemery_S& app = g_gingaTv.app_list[i];
            if (strcmp(app.appId, id) != 0) continue;
            app.appState = e_cond;
            // A state below GINGA_APP_UNINIT leaves the running flag as it was.
            if (e_cond > GINGA_APP_UNINIT) app.isRunning = 1;
            else if (e_cond == GINGA_APP_UNINIT) app.isRunning = 0;
            break;
        }
        memcpy(g_gingaTv.curr_app_id, id, sizeof id);
        g_gingaTv.curr_app_state = e_cond;
    }
    if (nums < 1) GINGA_LOG(2, "new ginga ,app state notify appNums error,return!\n");
    ginga_relay_message(EN_YMX_GINGA_MSG_TYPE_STATE, 0, e_cond);
}

// Replaces the cache with the stack's new list, at most 10 records, carrying the running flag over
// by id, then relays the list condition. The stack's records give no running flag here, so the old
// cache is its source.
void ginga_tv_app_list_nfy_fct(GINGA_APP_LIST_STATE_T e_cond, UINT32 num, GINGA_APP_INFO_T* list, void*) {
    GINGA_LOG(2, "new ginga , app list notify app_num =%d,e_cond=%d\n", static_cast<int>(num), e_cond);
    // Nothing changes until the notification holds a list: the count and
    // the cached records stay together.
    if (!list || e_cond == GINGA_APP_LIST_NOT_READY || num == 0) {
        GINGA_LOG(2, "new ginga ,app list notify error,return!\n");
        return;
    }
    if (num > static_cast<UINT32>(GINGA_APP_LIST_LENGTH))
        GINGA_LOG(2, "new ginga , app list notify change app list num!\n");
    // The limit is applied while num is still unsigned; casting first could turn a huge count
    // negative and slip past it.
    const int taken = num > static_cast<UINT32>(GINGA_APP_LIST_LENGTH) ? GINGA_APP_LIST_LENGTH : static_cast<int>(num);
    // A copy taken under the lock, so the logging loop can run after its release.
    GingaAppMemery_S now[GINGA_APP_LIST_LENGTH];
    {
        GingaStateLock lock;
        // The slots are overwritten in place, so the flags need an untouched source. If the old
        // list is A (running), B and the new one B, A, slot 0 already holds B when A is looked up
        // for slot 1; the copy still has A and its flag.
        GingaAppMemery_S old[GINGA_APP_LIST_LENGTH];
        const int oldNums = g_gingaTv.app_nums;
        memcpy(old, g_gingaTv.app_list, sizeof old);
        for (int i = 0; i < taken; ++i) {
            GingaAppMemery_S& slot = g_gingaTv.app_list[i];
            slot_from_stack(slot, list[i]);
            slot.appCtrlCode = GINGA_APP_CC_UNKNOWN;
            ginga_set_enum_word(slot.appCtrlCode, ginga_enum_word(list[i].e_ctrl_code));
            for (int j = 0; j < oldNums && j < GINGA_APP_LIST_LENGTH; ++j) {
                // Compares ids after both were cut to 16 characters. An application with no match
                // keeps the 0 from slot_from_stack and starts as not running.
                if (strcmp(old[j].appId, slot.appId) == 0) {
                    slot.isRunning = old[j].isRunning;
                    break;
                }
            }
            slot.svcBounded = list[i].b_svc_bounded;
            slot.userVisible = list[i].b_user_visible;
            slot.persistent = list[i].b_persistent;
        }
        // Slots from taken upward keep their earlier contents, so the count must change under the
        // same lock as the records.
        g_gingaTv.app_nums = taken;
        memcpy(now, g_gingaTv.app_list, sizeof now);
    }
    for (int i = 0; i < taken; ++i)
        GINGA_LOG(2, "new ginga ,app list notify s_id:%s-- s_name:%s\n", now[i].appId, now[i].appName);
    ginga_relay_message(EN_YMX_GINGA_MSG_TYPE_APPLIST_CHANGE, 0, e_cond);
}

// Fills the caller's array from the cache first, then, if the stack can give its own list,
// overwrites the records with that and refreshes the cache. The first pass is the answer that
// remains when the stack has no list function or its call fails.
extern "C" fpi_error ymx_ginga_get_applist(ymx_ginga_applist_t* plist, int* count) {
    Ginga_TV_S tv;
    int loaded;
    c_ginga_get_app_list2_fct getList;
    c_ginga_get_state_fct getState;
    {
        GingaStateLock lock;
        // Copying the whole record lets the rest of the function work from one consistent view
        // while notifications go on changing the cache.
        tv = g_gingaTv;
        loaded = gload;
        getList = g_ginga.c_ginga_get_app_list2;
        getState = g_ginga.c_ginga_get_state;
    }
    GINGA_LOG(2, "new ginga ,getAppList app_nums=%d\n", tv.app_nums);
    if (!plist || !count) {
        GINGA_LOG(2, "new ginga ,plist is null or count is null\n");
        return 1;
    }
    const int capacity = *count;
    if (capacity < tv.app_nums) {
        GINGA_LOG(2, "new ginga ,ymx_ginga_get_applist fail\n");
        *count = 0;
        return 1;
    }
    GINGA_LOG(2, "new ginga ,getAppList *count=%d\n", capacity);
    // capacity is at least app_nums here, and that is never negative, so the cast to size_t cannot
    // wrap.
    memset(plist, 0, static_cast<size_t>(capacity) * sizeof(ymx_ginga_applist_t));
    *count = 0;
    if (loaded == 0) {
        GINGA_LOG(2, "new ginga , have not load ok \n");
        return 1;
    }

    const bool currentRuns = tv.curr_app_state > GINGA_APP_UNINIT;
    for (int i = 0; i < tv.app_nums; ++i) {
        const GingaAppMemery_S& app = tv.app_list[i];
        ginga_copy_text(plist[i].appId, app.appId, kIdChars);
        ginga_copy_text(plist[i].appName, app.appName, kNameChars);
        plist[i].isRunning = app.isRunning;
        // Can only raise the flag: the current application shows as running while its state is
        // above GINGA_APP_UNINIT, even if its slot says otherwise.
        if (currentRuns && strcmp(app.appId, tv.curr_app_id) == 0) plist[i].isRunning = 1;
        plist[i].persist = app.persistent;
    }
    *count = tv.app_nums;

    if (getList) {
        auto* stack = static_cast<GINGA_APP_INFO_T*>(calloc(GINGA_APP_LIST_LENGTH, sizeof(GINGA_APP_INFO_T)));
        if (!stack) {
            *count = 0;
            GINGA_LOG(2, "%s line = %d failed\n", "ymx_ginga_get_applist", 5);
            return 1;
        }
        // Goes in as the room in the buffer and comes back as the stack's count, which is limited
        // again before it is used as a loop bound.
        unsigned n = GINGA_APP_LIST_LENGTH;
        const INT32 r = getList(&n, stack);
        GINGA_LOG(2, "new ginga ,getAppList  app_nums=%d\n", static_cast<int>(n));
        if (r != 0) {
            // No list from the stack: what the cache gave stands.
            GINGA_LOG(2, "%s line = %d failed\n", "ymx_ginga_get_applist", 5);
            free(stack);
            GINGA_LOG(2, "new ginga ,getAppList  out\n");
            return 0;
        }
        if (n > static_cast<unsigned>(GINGA_APP_LIST_LENGTH)) n = GINGA_APP_LIST_LENGTH;
        const int got = static_cast<int>(n);
        // Two limits apply, since the stack may know more applications than the cache did. With 2
        // cached, room for 3 and 5 from the stack, 3 records are written and *count is 3, while
        // the cache below takes all 5.
        for (int i = 0; i < got && i < capacity; ++i) {
            ymx_ginga_applist_t& rec = plist[i];
            // The stack's texts fill the record's fields; the last byte
            // stays the terminator whatever the stack left there.
            memcpy(rec.appId, stack[i].s_id, sizeof rec.appId);
            rec.appId[sizeof rec.appId - 1] = '\0';
            memcpy(rec.appName, stack[i].s_name, sizeof rec.appName);
            rec.appName[sizeof rec.appName - 1] = '\0';
            rec.isRunning = 1;
            if (getState) {
                // This is the state of the middleware as a whole, asked again for each record.
                // HIDDEN marks the record as not running; a state other than HIDDEN and VISIBLE
                // leaves the 1 set above.
                const GINGA_MW_STATE_T state = getState();
                if (state == GINGA_MW_STATE_HIDDEN) rec.isRunning = 0;
                else if (state == GINGA_MW_STATE_VISIBLE) rec.isRunning = 1;
                GINGA_LOG(2, "new ginga ,getAppList state=%d\n", state);
            }
        }
        {
            GingaStateLock lock;
            for (int i = 0; i < got; ++i) slot_from_stack(g_gingaTv.app_list[i], stack[i]);
            // A successful answer with no applications empties the cache and gives the caller a
            // *count of 0, although the first pass may have written records.
            g_gingaTv.app_nums = got;
        }
        for (int i = 0; i < got; ++i) GINGA_LOG(2, "new ginga ,app list g_gingaTv.app_nums=%d\n", i + 1);
        free(stack);
        // Never more than the records written: a caller may iterate the count.
        *count = got < capacity ? got : capacity;
    }
    GINGA_LOG(2, "new ginga ,getAppList  out\n");
    return 0;
}

// Starts or stops the application in one cache slot, then updates the slot and, if it is the
// current application, the current state. An index outside 0 to 9, or a startorstop other than 0
// and 1, skips that step, but the registration at the end still runs and the call returns 0.
extern "C" fpi_error ymx_ginga_set_app_state(int appindex, int startorstop) {
    int nums, loaded;
    bool bound;
    c_ginga_start_app_fct start;
    c_ginga_stop_app_fct stop;
    c_ginga_regist_webclient_fct regist;
    {
        GingaStateLock lock;
        nums = g_gingaTv.app_nums;
        loaded = gload;
        bound = ginga_dll_handle != nullptr;
        start = g_ginga.c_ginga_start_app;
        stop = g_ginga.c_ginga_stop_app;
        regist = g_ginga.c_ginga_regist_webclient;
    }
    GINGA_LOG(2, "new ginga ,ymx_ginga_set_app_state app_nums=%d,appindex=%d\n", nums, appindex);
    if (!bound) {
        GINGA_LOG(2, "%s line = %d failed\n", "ymx_ginga_set_app_state", 1);
        return 1;
    }
    if (loaded == 0) {
        GINGA_LOG(2, "new ginga , have not load ok \n");
        return 1;
    }
    if (appindex >= 0 && appindex < GINGA_APP_LIST_LENGTH) {
        // Own copies, because start and stop are called with the lock released and a list
        // notification may rewrite the slot meanwhile.
        char id[kIdChars + 1], name[kNameChars + 1];
        {
            GingaStateLock lock;
            memcpy(id, g_gingaTv.app_list[appindex].appId, sizeof id);
            memcpy(name, g_gingaTv.app_list[appindex].appName, sizeof name);
        }
        if (startorstop == 0 || startorstop == 1) {
            const bool run = startorstop == 1;
            // A missing entry point ends the call here, before any flag changes and before the
            // registration below.
            if (run ? !start : !stop) return 1;
            if (run) start(id, 0);
            else stop(id, 0);
            // Carries the outcome out of the locked block so that the logging happens after
            // release.
            bool current = false;
            {
                // The slot moves only if it still holds the application
                // the stack was told about.
                GingaStateLock lock;
                GingaAppMemery_S& app = g_gingaTv.app_list[appindex];
                if (strcmp(app.appId, id) == 0) {
                    app.isRunning = run ? 1 : 0;
                    if (strcmp(id, g_gingaTv.curr_app_id) == 0) {
                        g_gingaTv.curr_app_state = run ? GINGA_APP_READY : GINGA_APP_UNINIT;
                        current = true;
                    }
                }
            }
            if (current && run)
                GINGA_LOG(2, "%s line = %d curr_app_state = GINGA_APP_READY\n", "ymx_ginga_set_app_state", 2);
            else if (current)
                GINGA_LOG(2, "%s line = %d curr_app_state = GINGA_APP_UNINIT\n", "ymx_ginga_set_app_state", 2);
        }
        GINGA_LOG(2, "new ginga ,ymx_ginga_set_app_state app_name=%s, app_id=%s\n", name, id);
    }
    if (regist) {
        GINGA_LOG(2, "ymx_ginga_set_app_dialog_confirm _c_ginga_regist_ws_ft \n");
        // Registers the web-client notification again on each call that gets this far. A missing
        // entry point is just logged and does not change the result.
        regist(ginga_ws_nfy, nullptr);
    } else {
        GINGA_LOG(2, "ymx_ginga_set_app_dialog_confirm _c_ginga_regist_ws_ft is null \n");
    }
    GINGA_LOG(2, "new ginga ,ymx_ginga_set_app_state  out\n");
    return 0;
}
