// Web-service clients and storage records: the stack's client lists on its
// own thread, the client records read back at their offsets, trust and
// delete, the test mode, and the storage records' log.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>

#include "NotifyFake.h"
#include "ymx_ginga/ginga_storage.h"

namespace {

using notify::Client;

// Client i is {"uuid-i", "client i", i % 3}, so client 4 carries state 1. The uuids differ, which
// lets an equality check on the list show a dropped, moved or repeated record.
std::vector<Client> numberedClients(int n) {
    std::vector<Client> c;
    for (int i = 0; i < n; ++i) c.push_back({"uuid-" + std::to_string(i), "client " + std::to_string(i), i % 3});
    return c;
}

// The cache as the bridge holds it.
std::vector<Client> cached() {
    // The whole cache is copied in one step under the lock and turned into strings after the lock
    // is released, so the result is one consistent moment of the cache.
    Ginga_WSC_S w;
    {
        GingaStateLock lock;
        w = g_gingaWscs;
    }
    std::vector<Client> out;
    for (int i = 0; i < w.wsc_num; ++i) {
        int32_t state;  // the word as stored: a peer's value may lie outside the enumeration
        memcpy(&state, &w.wsc_list[i].state, sizeof state);
        out.push_back({w.wsc_list[i].uuid, w.wsc_list[i].name, state});
    }
    return out;
}

class WebClients : public notify::Loaded {
protected:
    void notifyList(const std::vector<Client>& list) {
        // The record bytes must outlive the emit call, hence the named vector. A failed ASSERT
        // here leaves only this helper: the test is marked failed, but its next lines still run.
        std::vector<uint8_t> b = notify::wscRecords(list);
        ASSERT_EQ(notify::emitWsList(static_cast<unsigned>(list.size()), b.data()), 0);
    }
    // The clients a caller with room for capacity records gets.
    std::vector<Client> listed(int capacity, int* count, fpi_error* r) {
        // One record more than the capacity is allocated and everything is filled with 0xA5, so a
        // write past the capacity shows. Capacity 2 gives 3 * 520 = 1560 bytes; capacity 0 or -3
        // still gives 520, so the pointer handed over is a real one.
        std::vector<uint8_t> buf(static_cast<size_t>(capacity > 0 ? capacity : 0) * 520 + 520, 0xA5);
        *count = capacity;
        *r = ymx_ginga_get_webclient_list(reinterpret_cast<ymx_ginga_webclient_info_t*>(buf.data()), count);
        std::vector<Client> out;
        // Reads as many records as the call reported, not as many as were asked for. A zero or
        // negative count left by the call yields an empty list.
        for (int i = 0; i < *count; ++i) out.push_back(notify::readClient(&buf[i * 520]));
        last_ = buf;
        return out;
    }
    // Raw bytes of the last listed() call, its spare record included, for tests that check which
    // bytes were written.
    std::vector<uint8_t> last_;
};

TEST_F(WebClients, TwentyFiveNotifiedTwentyKept) {
    const std::vector<Client> all = numberedClients(25);
    notifyList(all);
    EXPECT_EQ(cached(), std::vector<Client>(all.begin(), all.begin() + 20));
    EXPECT_TRUE(stackfake::logged(
        "new ginga , ginga_ws_nfy change app list num! to GINGA_WSC_LIST_LENGTH=20 \n", 2));
    int count = 0;
    EXPECT_EQ(ymx_ginga_get_webclient_num(&count), 0);
    EXPECT_EQ(count, 20);
    fpi_error r;
    // Room for 25 but 20 cached: the in-out count comes back lowered from 25 to 20.
    EXPECT_EQ(listed(25, &count, &r), std::vector<Client>(all.begin(), all.begin() + 20));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(count, 20);
    ASSERT_EQ(stackfake::emit("ws_list_over"), 0);
    EXPECT_EQ(cached().size(), 20u);
}

TEST_F(WebClients, ListsWithoutRecordsGiveNoClients) {
    notifyList(numberedClients(3));
    std::vector<uint8_t> b = notify::wscRecords(numberedClients(2));
    // A count of 5 with a null pointer must empty the cache rather than be read. The three clients
    // notified first make the empty result prove a clearing.
    ASSERT_EQ(notify::emitWsList(5, nullptr), 0);
    EXPECT_TRUE(cached().empty());
    EXPECT_TRUE(stackfake::logged("new ginga ,wsc list is 0 \n", 2));
    // Refilled because the previous step left the cache empty. The next list is the opposite case,
    // real records with a count of 0.
    notifyList(numberedClients(3));
    ASSERT_EQ(notify::emitWsList(0, b.data()), 0);
    EXPECT_TRUE(cached().empty());
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int count = -1;
    EXPECT_EQ(ymx_ginga_get_webclient_num(&count), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(WebClients, StatesOutsideTheEnumerationAreCarriedAsTheyCame) {
    notifyList({{"odd", "client", -7}, {"big", "client", 0x41414141}});
    EXPECT_EQ(cached(), (std::vector<Client>{{"odd", "client", -7}, {"big", "client", 0x41414141}}));
    int count;
    fpi_error r;
    EXPECT_EQ(listed(2, &count, &r), cached());
}

TEST_F(WebClients, TextsFillingTheStacksFieldsKeep255Characters) {
    // 256 characters leave no room for a terminator in the stack's field; the cached text keeps
    // 255 of them.
    notifyList({{std::string(256, 'u'), std::string(256, 'n'), 1}});
    EXPECT_EQ(cached(), (std::vector<Client>{{std::string(255, 'u'), std::string(255, 'n'), 1}}));
    ASSERT_EQ(stackfake::emit("ws_list_unterminated"), 0);
    // An ASSERT, since cached()[1] below would read past the end of a shorter list.
    ASSERT_EQ(cached().size(), 2u);
    EXPECT_EQ(cached()[1].uuid, std::string(255, 'u'));
}

TEST_F(WebClients, ListRecordsAreZeroedAndCountsNeverExceedThem) {
    notifyList(numberedClients(3));
    int count;
    fpi_error r;
    EXPECT_EQ(listed(2, &count, &r), (std::vector<Client>(numberedClients(2))));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(count, 2);
    // Every byte of a written record past its texts is zero; the record
    // past the capacity is untouched.
    EXPECT_EQ(std::count(last_.begin(), last_.begin() + 2 * 520, 0xA5), 0);
    // The buffer holds three records for a capacity of two, so exactly one record's worth of fill,
    // 520 bytes, must remain.
    EXPECT_EQ(std::count(last_.begin() + 2 * 520, last_.end(), 0xA5), 520);
    for (int cap : {0, -3}) {
        EXPECT_TRUE(listed(cap, &count, &r).empty());
        EXPECT_EQ(r, 1);
    }
    EXPECT_TRUE(stackfake::logged("ymx_ginga_get_webclient_list  count<=0, fail \n", 2));
    EXPECT_EQ(ymx_ginga_get_webclient_list(nullptr, &count), 1);
    EXPECT_EQ(ymx_ginga_get_webclient_num(nullptr), 1);
    ymx_ginga_webclient_info_t one;
    EXPECT_EQ(ymx_ginga_get_webclient_list(&one, nullptr), 1);
    // An empty cache: the whole capacity cleared, count 0.
    notifyList({});
    EXPECT_TRUE(listed(3, &count, &r).empty());
    // Listing an empty cache answers 1, although asking for the number of clients in one answers 0
    // with a count of 0.
    EXPECT_EQ(r, 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(std::count(last_.begin(), last_.begin() + 3 * 520, 0), 3 * 520);
    EXPECT_TRUE(stackfake::logged(" ymx_ginga_get_webclient_list, c_ginga_wsc_get_client_list failed\n", 2));
}

TEST_F(WebClients, TrustAndUntrust) {
    notifyList(numberedClients(2));
    char uuid[] = "uuid-1";
    // Both states go through the same stack function, told apart by its second argument: 1 for
    // trusted, 0 for untrusted.
    EXPECT_EQ(ymx_ginga_set_web_client(uuid, EN_YMX_GINGA_WSC_STATE_TRUSTED), 0);
    EXPECT_EQ(ymx_ginga_set_web_client(uuid, EN_YMX_GINGA_WSC_STATE_UNTRUSTED), 0);
    EXPECT_EQ(stackfake::journalMatching("c_ginga_wsc_"),
              (std::vector<std::string>{"c_ginga_wsc_trust_client(uuid-1,1) = 0",
                                        "c_ginga_wsc_trust_client(uuid-1,0) = 0"}));
    EXPECT_EQ(cached(), numberedClients(2));  // the cache waits for the stack's next list
    stackfake::setResult("c_ginga_wsc_trust_client", 4);
    // The stack's own code 4 is not passed on; the caller gets 1.
    EXPECT_EQ(ymx_ginga_set_web_client(uuid, EN_YMX_GINGA_WSC_STATE_TRUSTED), 1);
    EXPECT_EQ(ymx_ginga_set_web_client(uuid, EN_YMX_GINGA_WSC_STATE_UNDEFINED), 1);
    EXPECT_EQ(ymx_ginga_set_web_client(nullptr, EN_YMX_GINGA_WSC_STATE_TRUSTED), 1);
    // Two accepted calls and the refused one make three. The undefined state and the null uuid are
    // turned away before the stack is called, so they add no entry.
    EXPECT_EQ(stackfake::journalMatching("c_ginga_wsc_").size(), 3u);
}

TEST_F(WebClients, DeleteOfTheSecondOfThree) {
    notifyList(numberedClients(3));
    char uuid[] = "uuid-1";
    EXPECT_EQ(ymx_ginga_set_web_client(uuid, EN_YMX_GINGA_WSC_STATE_DELETE), 0);
    EXPECT_EQ(stackfake::journalMatching("c_ginga_wsc_unregister_client"),
              std::vector<std::string>{"c_ginga_wsc_unregister_client(uuid-1) = 0"});
    const std::vector<Client> all = numberedClients(3);
    // A delete changes the cache at once, unlike a trust change. The order is kept: uuid-2 moves
    // from slot 2 to slot 1.
    EXPECT_EQ(cached(), (std::vector<Client>{all[0], all[2]}));
    // Each kept record in a freshly cleared slot: nothing of the old third slot left.
    GingaStateLock lock;
    // This refers into the shared cache and is no copy, so the lock taken above has to last until
    // the bytes are counted. cached() takes the lock itself and is therefore called before it.
    const GINGA_WebServiceClient_T& gone = g_gingaWscs.wsc_list[2];
    EXPECT_EQ(std::count(reinterpret_cast<const char*>(&gone), reinterpret_cast<const char*>(&gone + 1), 0),
              static_cast<long>(sizeof gone));
}

TEST_F(WebClients, DeleteRemovesOnlyThatUuidWhateverTheCacheSize) {
    notifyList({{"keep-me", "only", 0}});
    char other[] = "someone-else";
    // The stack accepts the call, so the answer is 0 even though no cached record has this uuid.
    // The single record must stay.
    EXPECT_EQ(ymx_ginga_set_web_client(other, EN_YMX_GINGA_WSC_STATE_DELETE), 0);
    EXPECT_EQ(cached(), (std::vector<Client>{{"keep-me", "only", 0}}));
    char same[] = "keep-me";
    EXPECT_EQ(ymx_ginga_set_web_client(same, EN_YMX_GINGA_WSC_STATE_DELETE), 0);
    EXPECT_TRUE(cached().empty());
    // The stack refusing: nothing removed.
    notifyList(numberedClients(2));
    stackfake::setResult("c_ginga_wsc_unregister_client", 1);
    char first[] = "uuid-0";
    EXPECT_EQ(ymx_ginga_set_web_client(first, EN_YMX_GINGA_WSC_STATE_DELETE), 1);
    EXPECT_EQ(cached(), numberedClients(2));
}

// Compares the delete with a plain copy_if model over 200 random lists. The fixed seed repeats the
// same rounds in each run, and the trace names the round that failed.
TEST_F(WebClients, DeleteMatchesACopyIfReferenceOverRandomCaches) {
    std::mt19937 rng(4321);
    // Near misses are on purpose: "uuid-x" and "UUID-X" differ in case, "a" and "a " in a trailing
    // space. The match has to be exact over the whole text.
    const char* pool[] = {"a", "b", "c", "uuid-x", "UUID-X", "a ", ""};
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // Sizes 0 to 20 run from an empty cache to a full one. With seven uuids to draw from,
        // longer lists hold duplicates, and a delete has to remove each record with that uuid.
        std::vector<Client> list(std::uniform_int_distribution<int>(0, 20)(rng));
        for (size_t i = 0; i < list.size(); ++i)
            list[i] = {pool[rng() % 7], "name " + std::to_string(i), static_cast<int32_t>(rng() % 3)};
        notifyList(list);
        std::string victim = pool[rng() % 7];
        std::vector<Client> want;
        std::copy_if(list.begin(), list.end(), std::back_inserter(want),
                     [&](const Client& c) { return c.uuid != victim; });
        ASSERT_EQ(ymx_ginga_set_web_client(&victim[0], EN_YMX_GINGA_WSC_STATE_DELETE), 0);
        ASSERT_EQ(cached(), want);
    }
}

TEST_F(WebClients, TestModeAnswersThreeFixedClients) {
    // Five real clients are cached first, so an answer of three shows that the test mode does not
    // read the cache.
    notifyList(numberedClients(5));
    {
        GingaStateLock lock;
        s_bWsc_test = 1;
    }
    int count = 0;
    EXPECT_EQ(ymx_ginga_get_webclient_num(&count), 0);
    EXPECT_EQ(count, 3);
    fpi_error r;
    const std::vector<Client> three = {{" uuid 1 ", "app name 1 ", EN_YMX_GINGA_WSC_STATE_TRUSTED},
                                       {" uuid 2 ", "app name 2 ", EN_YMX_GINGA_WSC_STATE_TRUSTED},
                                       {" uuid 3 ", "app name 3 ", EN_YMX_GINGA_WSC_STATE_TRUSTED}};
    EXPECT_EQ(listed(5, &count, &r), three);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(count, 3);
    // Capacity 5 means six records in the buffer. Three are written and the other three keep their
    // fill, so here the unused capacity is not cleared.
    EXPECT_EQ(std::count(last_.begin() + 3 * 520, last_.end(), 0xA5), 3 * 520);
    // Room for two: two records and a count of two.
    EXPECT_EQ(listed(2, &count, &r), (std::vector<Client>{three[0], three[1]}));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::count(last_.begin() + 2 * 520, last_.end(), 0xA5), 520);
    EXPECT_TRUE(listed(0, &count, &r).empty());
    // With no room the test mode still answers 0, where the ordinary list answers 1.
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(stackfake::logged(" ymx_ginga_get_webclient_list *count=3 outing \n", 2));
}

// --- storage records ----------------------------------------------------------

TEST_F(WebClients, StorageRecordsAreOnlyLogged) {
    std::vector<ymx_ginga_storage_device_info_t> recs(2);
    // Zeroed first, so the fields left unset in the second record are logged as readonly=0,
    // state=0 and type=0.
    memset(recs.data(), 0, recs.size() * sizeof recs[0]);
    strcpy(recs[0].mountpath, "/mnt/usb/sda1");
    recs[0].readonly = 1;
    recs[0].type = EN_YMX_GINGA_STORAGE_DEVICE_TYPE_USB;
    recs[0].state = YMX_GINGA_DEVICE_STATE_ADD_DISK;
    memset(recs[1].mountpath, 'p', sizeof recs[1].mountpath);  // fills the field, no terminator
    // Both logs are emptied here so that the exact comparison below sees nothing from the
    // fixture's setup.
    povatv_fake::clearLog();
    stackfake::clear();
    EXPECT_EQ(ymx_ginga_set_storage_infos(recs.data(), 2), 0);
    // The full log is compared, order included. The unterminated path is printed as 1023
    // characters and does not run on into the fields after it.
    EXPECT_EQ(stackfake::fileLog(),
              (std::vector<std::string>{
                  " ymx_ginga_set_storage_infos size=2 \n",
                  " ymx_ginga_set_storage_infos i=0 path=/mnt/usb/sda1, readonly=1, state=1, type=2 \n",
                  " ymx_ginga_set_storage_infos i=1 path=" + std::string(1023, 'p') +
                      ", readonly=0, state=0, type=0 \n",
                  " ymx_ginga_set_storage_infos size=2 out\n"}));
    EXPECT_TRUE(stackfake::journal().empty());
    // A null array is refused only with a positive size; sizes 0 and -2 answer 0.
    EXPECT_EQ(ymx_ginga_set_storage_infos(nullptr, 1), 1);
    EXPECT_EQ(ymx_ginga_set_storage_infos(nullptr, 0), 0);
    EXPECT_EQ(ymx_ginga_set_storage_infos(nullptr, -2), 0);
}

TEST(StorageBlob, CountClampedToTheRecordsTheBlobHolds) {
    struct Case {
        int size;
        int32_t len;
        int want;
    };
    // The smaller of the asked size and the whole records in the blob wins. 2 * 1036 + 1035 = 3107
    // bytes hold two whole records, so 5 becomes 2; 40000 bytes hold 38, so 4 stays 4. A size of
    // -1 comes back as -1.
    const Case cases[] = {{2, 2 * 1036, 2}, {5, 2 * 1036 + 1035, 2}, {1, 1035, 0}, {3, 0, 0},
                          {3, -7, 0},       {0, 5000, 0},           {-1, 5000, -1}, {4, 40000, 4}};
    for (const Case& c : cases) EXPECT_EQ(ginga_storage_records_in_blob(c.size, c.len), c.want) << c.size << "," << c.len;
}

}  // namespace
