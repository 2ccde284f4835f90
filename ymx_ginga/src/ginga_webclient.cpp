// The web-service clients the stack reports, the user's decision to trust,
// untrust or delete one, and the storage-device records clients send.
#include <cstdio>
#include <cstring>

#include "ginga_copy.h"
#include "ginga_words.h"
#include "ymx_ginga/ginga_load.h"
#include "ymx_ginga/ginga_log.h"
#include "ymx_ginga/ginga_state.h"
#include "ymx_ginga/ginga_storage.h"

namespace {

// Used as the limit for uuid and name both into the cache and out to the caller, so a text keeps
// the same length on both ways.
constexpr size_t kWscChars = 255;  // uuid and name, each within the stack's 256-byte field
// Shared by the count and the list functions, so both give the same number of clients while
// s_bWsc_test is set.
constexpr int kTestClients = 3;

}  // namespace

// Each report replaces the whole cache and nothing is merged: a client absent from the new list is
// gone from it. Every path returns 0, a missing list included.
int ginga_ws_nfy(UINT32 ui4_wsc_num, GINGA_WebServiceClient_T* pt_wsc_list) {
    GINGA_LOG(2, "new ginga , ginga_ws_nfy ui4_wsc_num =%d,\n", static_cast<int>(ui4_wsc_num));
    if (!pt_wsc_list || ui4_wsc_num == 0) {
        // No list: no clients (a count without records names none).
        GINGA_LOG(2, "new ginga ,wsc list is 0 \n");
        GingaStateLock lock;
        g_gingaWscs = Ginga_WSC_S{};
        return 0;
    }
    if (ui4_wsc_num > static_cast<UINT32>(GINGA_WSC_LIST_LENGTH))
        GINGA_LOG(2, "new ginga , ginga_ws_nfy change app list num! to GINGA_WSC_LIST_LENGTH=%d \n",
                  GINGA_WSC_LIST_LENGTH);
    // The comparison is made on the unsigned count, before the cast. A count of 0xFFFFFFFF is cut
    // to GINGA_WSC_LIST_LENGTH, where casting first would give -1.
    const int taken = ui4_wsc_num > static_cast<UINT32>(GINGA_WSC_LIST_LENGTH) ? GINGA_WSC_LIST_LENGTH
                                                                                : static_cast<int>(ui4_wsc_num);
    // Filled under the lock and read after it, so the log lines below are written without holding
    // up other threads.
    Ginga_WSC_S now;
    {
        GingaStateLock lock;
        // Clearing first leaves the slots past the new count empty instead of holding clients of
        // an earlier, longer list.
        g_gingaWscs = Ginga_WSC_S{};
        g_gingaWscs.wsc_num = taken;
        for (int i = 0; i < taken; ++i) {
            GINGA_WebServiceClient_T& slot = g_gingaWscs.wsc_list[i];
            ginga_copy_text(slot.uuid, pt_wsc_list[i].uuid, kWscChars);
            ginga_copy_text(slot.name, pt_wsc_list[i].name, kWscChars);
            // The state crosses as its 32-bit word, so a value the enumeration does not name
            // survives the copy.
            ginga_set_enum_word(slot.state, ginga_enum_word(pt_wsc_list[i].state));
        }
        now = g_gingaWscs;
    }
    for (int i = 0; i < taken; ++i)
        GINGA_LOG(2, "new ginga , ginga_ws_nfy line=%d, name=%s, state=%d, end \n", i, now.wsc_list[i].name,
                  ginga_enum_word(now.wsc_list[i].state));
    return 0;
}

// Having no clients is a success with a count of 0 here, while ymx_ginga_get_webclient_list
// returns 1 for the same empty cache.
extern "C" fpi_error ymx_ginga_get_webclient_num(int* count) {
    if (!count) return 1;
    bool test;
    int n;
    {
        GingaStateLock lock;
        test = s_bWsc_test != 0;
        n = g_gingaWscs.wsc_num;
    }
    if (test) {
        *count = kTestClients;
        return 0;
    }
    *count = n;
    GINGA_LOG(2, " ymx_ginga_get_webclient_num *count=%d\n", *count);
    return 0;
}

// The count goes in as the capacity of infos and comes back as the number of records written. With
// room for 2 and 3 clients cached, the caller gets the first 2, a count of 2 and the result 0.
extern "C" fpi_error ymx_ginga_get_webclient_list(ymx_ginga_webclient_info_t* infos, int* count) {
    if (count) GINGA_LOG(2, " ymx_ginga_get_webclient_list *count=%d\n", *count);
    if (!infos || !count) {
        GINGA_LOG(2, "ymx_ginga_get_webclient_list infos=%p, count=%p,  fail\n", static_cast<void*>(infos),
                  static_cast<void*>(count));
        return 1;
    }
    // Kept aside because *count is overwritten with the result, and the empty-cache path still
    // needs the capacity afterwards.
    const int capacity = *count;
    bool test;
    Ginga_WSC_S cache;
    {
        GingaStateLock lock;
        test = s_bWsc_test != 0;
        // The whole cache is copied, so the records belong to one list even if ginga_ws_nfy
        // replaces it while they are written out.
        cache = g_gingaWscs;
    }
    if (test) {
        // Three fixed clients, as many as the caller has room for.
        const int n = capacity < 0 ? 0 : capacity < kTestClients ? capacity : kTestClients;
        for (int i = 0; i < n; ++i) {
            memset(&infos[i], 0, sizeof infos[i]);
            snprintf(infos[i].uuid, sizeof infos[i].uuid, " uuid %d ", i + 1);
            snprintf(infos[i].appName, sizeof infos[i].appName, "app name %d ", i + 1);
            infos[i].state = EN_YMX_GINGA_WSC_STATE_TRUSTED;
        }
        *count = n;
        GINGA_LOG(2, " ymx_ginga_get_webclient_list *count=%d outing \n", *count);
        return 0;
    }
    // This refusal leaves *count as it came. The test clients above accept such a capacity and
    // answer 0 records with success.
    if (capacity <= 0) {
        GINGA_LOG(2, "ymx_ginga_get_webclient_list  count<=0, fail \n");
        return 1;
    }
    if (cache.wsc_num > 0) {
        const int n = capacity < cache.wsc_num ? capacity : cache.wsc_num;
        GINGA_LOG(2, " ymx_ginga_get_webclient_list, c_ginga_wsc_get_client_list return num = %d\n", n);
        *count = n;
        for (int i = 0; i < n; ++i) {
            const GINGA_WebServiceClient_T& c = cache.wsc_list[i];
            memset(&infos[i], 0, sizeof infos[i]);
            ginga_copy_text(infos[i].uuid, c.uuid, kWscChars);
            ginga_copy_text(infos[i].appName, c.name, kWscChars);
            ginga_set_enum_word(infos[i].state, ginga_enum_word(c.state));
            GINGA_LOG(2, " ymx_ginga_get_webclient_list, wc_info[%d].name = %s\n", i, infos[i].appName);
            GINGA_LOG(2, " ymx_ginga_get_webclient_list, wc_info[%d].state = %d\n", i, ginga_enum_word(c.state));
        }
        GINGA_LOG(2, " ymx_ginga_get_webclient_list  \n");
        return 0;
    }
    GINGA_LOG(2, " ymx_ginga_get_webclient_list, c_ginga_wsc_get_client_list failed\n");
    // The whole capacity is cleared, not just one record, so infos must really have room for as
    // many records as *count said. The check above keeps the size positive.
    memset(infos, 0, static_cast<size_t>(capacity) * sizeof(ymx_ginga_webclient_info_t));
    *count = 0;
    return 1;
}

extern "C" fpi_error ymx_ginga_set_web_client(char* uuid, YMX_GINGA_WSC_STATE state) {
    return ginga_set_web_client_word(uuid, state);
}

// The stack acts first and its answer decides the result: 0 when it took the request, 1 for a null
// uuid, an absent entry point, a refusal or an unknown state.
fpi_error ginga_set_web_client_word(char* uuid, int32_t state) {
    if (!uuid) return 1;
    GINGA_LOG(2, " ymx_ginga_set_web_client state=%d \n", state);
    c_ginga_wsc_trust_client_fct trust;
    c_ginga_wsc_unregister_client_fct unregister;
    {
        // The entry points are copied here and called after the lock is released, so ginga_ws_nfy
        // can take the lock if the stack reports a list during the call.
        GingaStateLock lock;
        trust = g_ginga.c_ginga_wsc_trust_client;
        unregister = g_ginga.c_ginga_wsc_unregister_client;
    }
    switch (state) {
    case EN_YMX_GINGA_WSC_STATE_TRUSTED:
    case EN_YMX_GINGA_WSC_STATE_UNTRUSTED:
        // The cache waits for the stack's next list.
        if (!trust) return 1;
        return trust(uuid, state == EN_YMX_GINGA_WSC_STATE_TRUSTED ? 1 : 0) == 0 ? 0 : 1;
    case EN_YMX_GINGA_WSC_STATE_DELETE: {
        // The cache is touched only after the stack has agreed, so a client it refuses to delete
        // stays listed.
        if (!unregister || unregister(uuid) != 0) return 1;
        // Only the client with this uuid leaves; the others keep their order.
        int before;
        Ginga_WSC_S kept;
        {
            GingaStateLock lock;
            // The old list is copied because the cache is rebuilt in place: from A, B, C, deleting
            // B leaves A, C, a count of 2 and an empty third slot.
            const Ginga_WSC_S old = g_gingaWscs;
            before = old.wsc_num;
            g_gingaWscs = Ginga_WSC_S{};
            int k = 0;
            for (int i = 0; i < old.wsc_num && i < GINGA_WSC_LIST_LENGTH; ++i)
                if (strcmp(old.wsc_list[i].uuid, uuid) != 0) g_gingaWscs.wsc_list[k++] = old.wsc_list[i];
            // An unknown uuid removes nothing and the count stays the same; records sharing the
            // uuid all go.
            g_gingaWscs.wsc_num = k;
            kept = g_gingaWscs;
        }
        GINGA_LOG(2, "new ginga , EN_YMX_GINGA_WSC_STATE_DELETE before line=%d, g_gingaWscs.wsc_num =%d \n", 3,
                  before);
        for (int i = 0; i < kept.wsc_num; ++i)
            GINGA_LOG(2, "new ginga , EN_YMX_GINGA_WSC_STATE_DELETE line=%d, name=%s, state=%d, end \n", i,
                      kept.wsc_list[i].name, ginga_enum_word(kept.wsc_list[i].state));
        return 0;
    }
    default:
        return 1;
    }
}

// Cuts a claimed record count to what the blob can hold: a claim of 5 with bytes for two and a
// half records gives 2. A size of 0 or below passes through unchanged.
int ginga_storage_records_in_blob(int size, int32_t blob_len) {
    if (size <= 0) return size;
    // The division drops a partial last record, and a blob length of 0 or below leaves no room at
    // all.
    const int32_t room = blob_len > 0 ? blob_len / static_cast<int32_t>(sizeof(ymx_ginga_storage_device_info_t)) : 0;
    if (size <= room) return size;
    GINGA_LOG(2, " ymx_ginga_set_storage_infos size=%d, blob holds %d \n", size, static_cast<int>(room));
    return static_cast<int>(room);
}

// A null infos is accepted when size is 0 or below, since the loop then reads no record.
extern "C" fpi_error ymx_ginga_set_storage_infos(ymx_ginga_storage_device_info_t* infos, int size) {
    GINGA_LOG(2, " ymx_ginga_set_storage_infos size=%d \n", size);
    if (!infos && size > 0) return 1;
    for (int i = 0; i < size; ++i) {
        const ymx_ginga_storage_device_info_t& r = infos[i];
        // The path may fill its field without a terminator.
        GINGA_LOG(2, " ymx_ginga_set_storage_infos i=%d path=%.1023s, readonly=%d, state=%d, type=%d \n", i,
                  r.mountpath, r.readonly, ginga_enum_word(r.state), ginga_enum_word(r.type));
    }
    GINGA_LOG(2, " ymx_ginga_set_storage_infos size=%d out\n", size);
    return 0;
}
