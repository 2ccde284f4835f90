// Shared by the selection and command tests: the selection flags as one
// value, the stack's selection calls as short tokens, a small channel
// line-up on the fake platform, and switches that make the bridge see the
// stack unbound or without some entry points.
#pragma once
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "StackFake.h"
#include "ymx_ginga/ginga_selection.h"

namespace selfix {

struct Flags {
    int32_t pause = 0, ts = 0, svc = 1, need = 0, sameTs = 0, sameProg = 0, chUpdate = 0, lastProg = 0,
            lastChId = -1, lock = 1;
    bool operator==(const Flags& o) const {
        return pause == o.pause && ts == o.ts && svc == o.svc && need == o.need && sameTs == o.sameTs &&
               sameProg == o.sameProg && chUpdate == o.chUpdate && lastProg == o.lastProg && lastChId == o.lastChId &&
               lock == o.lock;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Flags& f) {
    return os << "{pause=" << f.pause << " ts=" << f.ts << " svc=" << f.svc << " need=" << f.need
              << " sameTs=" << f.sameTs << " sameProg=" << f.sameProg << " chUpdate=" << f.chUpdate
              << " lastProg=" << f.lastProg << " lastChId=" << f.lastChId << " lock=" << f.lock << "}";
}

inline Flags flags() {
    GingaStateLock lock;
    Flags f;
    f.pause = pause_level;
    f.ts = gTsSlected;
    f.svc = gSvcSlected;
    f.need = gIsNeedSelected;
    f.sameTs = gIsSameTs;
    f.sameProg = gIsSameProgram;
    f.chUpdate = gIsChannelUpdate;
    f.lastProg = gLastProgramNO;
    f.lastChId = gLastChannelid;
    f.lock = last_lock_status;
    return f;
}

inline void setFlags(const Flags& f) {
    GingaStateLock lock;
    pause_level = f.pause;
    gTsSlected = f.ts;
    gSvcSlected = f.svc;
    gIsNeedSelected = f.need;
    gIsSameTs = f.sameTs;
    gIsSameProgram = f.sameProg;
    gIsChannelUpdate = f.chUpdate;
    gLastProgramNO = f.lastProg;
    gLastChannelid = f.lastChId;
    last_lock_status = f.lock;
}

// Gives the cache a few applications, so that emptying it shows.
inline void fillAppCache() {
    GingaStateLock lock;
    g_gingaTv.app_nums = 3;
    std::strcpy(g_gingaTv.curr_app_id, "app7");
    g_gingaTv.curr_app_state = GINGA_APP_STARTED;
    std::strcpy(g_gingaTv.app_list[0].appId, "app7");
}

inline bool appCacheEmpty() {
    GingaStateLock lock;
    return g_gingaTv.app_nums == 0 && g_gingaTv.curr_app_id[0] == '\0' &&
           g_gingaTv.curr_app_state == GINGA_APP_UNINIT && g_gingaTv.app_list[0].appId[0] == '\0';
}

// The stack's selection calls since the last clear, as tokens:
// screen(N), active, deactive, event(E), event_ex(E,net,ts,0,svc,0). A call
// with other handler or tag than the selection's shows its raw line.
inline std::vector<std::string> stackCalls() {
    const std::string lifecycleArgs = "(" + stackfake::hx(&ginga_active_stat_nfy_fct) + "," +
                                      stackfake::hx(&g_gingaTv) + ") = 0";
    std::vector<std::string> out;
    for (const std::string& l : stackfake::journal()) {
        auto strip = [&](const char* prefix, const char* token) {
            const std::string p = prefix;
            if (l.compare(0, p.size(), p) != 0) return false;
            const std::string rest = l.substr(p.size());
            const size_t end = rest.rfind(") = ");
            out.push_back(std::string(token) + "(" + rest.substr(0, end) + ")");
            return true;
        };
        if (l.rfind("c_ginga_active(", 0) == 0) out.push_back(l == "c_ginga_active" + lifecycleArgs ? "active" : l);
        else if (l.rfind("c_ginga_deactive(", 0) == 0)
            out.push_back(l == "c_ginga_deactive" + lifecycleArgs ? "deactive" : l);
        else if (strip("c_ginga_enable_screen(", "screen")) {
        } else if (strip("c_ginga_send_network_event_ex(", "event_ex")) {
        } else if (strip("c_ginga_send_network_event(", "event")) {
        }
    }
    return out;
}

// The line-up: channel rows (all digital but one) and their multiplexes.
struct Channel {
    uint32_t id, number, type, mux, tsid, service;
    int32_t frequency;
};
const Channel kChannels[] = {
    {1, 10, E_YMX_SERVICE_TYPE_DTV, 1, 0x101, 100, 503000},
    {2, 11, E_YMX_SERVICE_TYPE_DTV, 1, 0x101, 101, 503000},
    {3, 12, E_YMX_SERVICE_TYPE_DTV, 2, 0x202, 200, 509000},
    {4, 13, E_YMX_SERVICE_TYPE_DTV, 2, 0x202, 0x10000 + 201, 509000},  // service id wider than 16 bits
    {5, 14, E_YMX_SERVICE_TYPE_DTV, 3, 0x303, 300, 515000},            // multiplex without a record
    {6, 15, E_YMX_SERVICE_TYPE_ATV, 1, 0x101, 102, 55250},
    {7, 16, E_YMX_SERVICE_TYPE_DTV, 2, 0x202, 100, 509000},  // channel 1's service on another multiplex
};
struct Mux {
    uint32_t id;
    uint16_t network;
};
const Mux kMuxes[] = {{1, 0x0401}, {2, 0x0402}};

inline void addLineUp() {
    for (const Channel& c : kChannels) {
        ymx_channel_info_t row;
        std::memset(&row, 0, sizeof row);
        row.serviceType = c.type;
        row.channelNumber = c.number;
        row.channelId = c.id;
        row.channelMask = 0x400;  // one of the bits of the list the input change counts
        row.frequency = c.frequency;
        row.muxInfoId = static_cast<uint16_t>(c.mux);
        row.transportStreamId = static_cast<uint16_t>(c.tsid);
        row.serviceId = c.service;
        povatv_fake::addChannel(row);
    }
    for (const Mux& m : kMuxes) {
        ymx_dtv_mux_info_t row;
        std::memset(&row, 0, sizeof row);
        row.muxInfoId = m.id;
        row.networkId = m.network;
        povatv_fake::addMux(row);
    }
}

// While alive, the bridge sees the named entry points as not found.
class HideEntryPoints {
public:
    explicit HideEntryPoints(const std::vector<std::string>& names) {
        GingaStateLock lock;
        saved_ = g_ginga;
        for (const std::string& n : names) hide(n);
    }
    ~HideEntryPoints() {
        GingaStateLock lock;
        g_ginga = saved_;
    }
    HideEntryPoints(const HideEntryPoints&) = delete;
    HideEntryPoints& operator=(const HideEntryPoints&) = delete;

private:
    static void hide(const std::string& n) {
#define HIDE_IF(field) \
    if (n == #field) g_ginga.field = nullptr;
        HIDE_IF(c_ginga_enable_screen)
        HIDE_IF(c_ginga_active)
        HIDE_IF(c_ginga_deactive)
        HIDE_IF(c_ginga_send_network_event)
        HIDE_IF(c_ginga_send_network_event_ex)
        HIDE_IF(c_ginga_initialize)
        HIDE_IF(c_ginga_uninitialize)
        HIDE_IF(c_ginga_set_svc_change_result)
        HIDE_IF(c_ginga_set_country)
        HIDE_IF(c_ginga_send_key_event)
#undef HIDE_IF
    }
    ginga_entry_points_s saved_;
};

// While alive, the bridge sees the stack unbound (the library stays open).
class HideBinding {
public:
    HideBinding() {
        GingaStateLock lock;
        saved_ = ginga_dll_handle;
        ginga_dll_handle = nullptr;
    }
    ~HideBinding() {
        GingaStateLock lock;
        ginga_dll_handle = saved_;
    }
    HideBinding(const HideBinding&) = delete;
    HideBinding& operator=(const HideBinding&) = delete;

private:
    void* saved_;
};

inline void message(int32_t id, int32_t data1 = 0, int32_t data2 = 0) {
    st_msg_notify_t m;
    std::memset(&m, 0, sizeof m);
    m.msg = id;
    m.data1 = data1;
    m.data2 = data2;
    msg_callback_fn(&m, nullptr);
}

// A clean platform with the line-up, the stack loaded (no subscription) and
// the flags at their start values.
inline void freshLoaded() {
    stackfake::freshStart();
    addLineUp();
    ASSERT_EQ(ginga_load(0), 0);
    setFlags(Flags{});
    stackfake::clear();
    povatv_fake::clearJournal();
}

}  // namespace selfix
