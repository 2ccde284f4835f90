// The selection step and the platform messages: a reference state machine
// written from the selection rules, run against the bridge over random
// message sequences, and a table of the edge cases.
#include <random>

#include "SelectionFixture.h"

namespace {

using selfix::Flags;

// The platform and stack as one step sees them.
struct Env {
    bool bound = true;
    // Only 1 means switched off. The random test also sets 2, which has to behave like 0.
    int enable = 0;  // "app.ui.ginga.enable" as a number
    int input = E_INPUT_DTV;
    bool small = false;       // zoom window shown
    bool countFails = false;  // channel count of the list mask fails
    int scan = E_SCAN_STATUS_IDLE;
    bool scanFails = false;
    bool audio = true;
    // Zero or more makes message 1280 return before it touches a flag.
    int pvr = -1;  // recording playback motion; -1 none
    // The channel whose row fills the extended event.
    uint32_t current = 1;
    // The channel being left, which message 1122 compares with the one it names.
    uint16_t last = 1;
    std::vector<std::string> hidden;  // entry points the bridge does not find
    int mode = E_DTV_SS_NORMAL;       // screen mode (network-event command)
    // Zero is success; after any other value the command does not mark the stream selected.
    int stackResult = 0;              // the stack's answer to a plain network event
};

// Not a platform message: the network-event command, which moves the same
// flags from the user interface's side.
constexpr int32_t kNetworkEventCommand = 1;

// A channel that is not found keeps mux and service at 0, so two missing channels compare as the
// same programme. With last 9 (no row) and number 15 (analog, skipped by number), message 1122
// sets sameTs and sameProg.
struct Row {
    uint32_t mux = 0, tsid = 0, service = 0;
    bool found = false;
};

Row rowById(uint32_t id) {
    for (const selfix::Channel& c : selfix::kChannels)
        if (c.id == id) return Row{c.mux, c.tsid, c.service, true};
    return Row{};
}

Row rowByNumber(uint32_t number) {
    // Lookup by number takes digital channels alone: number 15 belongs to an analog row and gives
    // an empty Row, although rowById(6) finds it.
    for (const selfix::Channel& c : selfix::kChannels)
        if (c.number == number && c.type == E_YMX_SERVICE_TYPE_DTV) return rowById(c.id);
    return Row{};
}

// The rules, written out once more: what each message (and the
// network-event command) does to the flags and which selection calls reach
// the stack.
class Model {
public:
    // Carried from one message to the next, unlike calls and cacheEmptied, which run() resets so
    // that they describe the last message alone.
    Flags f;
    std::vector<std::string> calls;
    bool cacheEmptied = false;

    // Works out the expected result without reading any state of the bridge, so it may run before
    // or after the real message. The environment is kept by pointer and must outlive the call; the
    // helpers below read it through e_.
    void run(const Env& env, int32_t id, int32_t d1, int32_t d2) {
        e_ = &env;
        calls.clear();
        cacheEmptied = false;
        switch (id) {
        case 1064:
            if (d2 == E_INPUT_DTV) {
                if (env.small || env.countFails) return;
                // 12 is 8 | 4: coming back to DTV lifts the input's own reason and the signal's,
                // while reasons 1, 2 and 16 still hold the stream.
                ts(1, 12);
            } else if (gates()) {
                // Marking the stream selected first makes ts() go through the whole unselect even
                // when it was not selected; otherwise it would record the reason and return. The
                // gates are checked before, because ts() would return at once when switched off
                // and leave a false mark behind.
                f.ts = 1;
                ts(0, 4);
            }
            return;
        case 1017:
            if (f.lock == 1) {
                // A lock while already locked lifts 24, that is 16 | 8. The change from unlocked
                // to locked below lifts 8 alone, so a pending reason 16 survives it.
                if (env.input == E_INPUT_DTV && f.ts == 0) ts(1, 24);
            } else if (env.scanFails || env.scan != E_SCAN_STATUS_PROGRESS) {
                // Reached when no scan is in progress, or when its status cannot be read. During a
                // scan the status stays unlocked, so the next lock still counts as a change. The
                // flag moves whatever the input is; the selection needs DTV.
                f.lock = 1;
                if (env.input == E_INPUT_DTV) ts(1, 8);
            }
            return;
        case 1016:
            // Losing the lock unselects on any input; a repeated unlock acts on DTV alone, where
            // the stream may have been selected again in between.
            if (f.lock == 1) {
                f.lock = 0;
                ts(0, 8);
            } else if (env.input == E_INPUT_DTV) {
                ts(0, 8);
            }
            return;
        case 1007:
        case 1008:
        case 1134:
            ts(0, 2);
            // Set outside the gates, so a block that arrives while switched off still leaves a
            // selection pending.
            f.need = 1;
            return;
        case 1011:
            if (f.need != 1) {
                // sameProg works once: it swallows this message and is cleared, and the following
                // one selects as usual.
                if (f.sameProg) f.sameProg = 0;
                else if (f.sameTs == 1) svc(1);
                else ts(1, 26);
            } else if (env.bound && env.enable != 1 && env.audio) {
                // A pending selection is forced: the reasons are wiped and select() is called
                // directly, not through ts(), so the calls go out even if ts was already 1 or
                // another reason was held.
                f.need = 0;
                f.sameProg = 0;
                f.pause = 0;
                f.ts = 1;
                select();
            }
            return;
        case 1122: playEnd(d2); return;
        case 1280:
            if (d1 == 1 || env.pvr >= 0) return;
            // Recorded before any gate, so it follows the current channel even when the feature is
            // switched off.
            f.lastChId = static_cast<int32_t>(env.current);
            if (f.need == 1) {
                // Dropped whether or not the two calls below get through. With pause at 20 (16 |
                // 4), ts(1, 26) leaves 4 and selects nothing, yet need is 0 afterwards.
                f.need = 0;
                // Service before stream: the order of the calls is compared, so event 5 must come
                // ahead of the stream's event 1.
                if (f.svc == 0) svc(1);
                if (f.ts == 0) ts(1, 26);
            }
            return;
        case kNetworkEventCommand: networkEvent(d1); return;
        case 2040: ts(d1 == 4 ? 1 : 0, 1); return;
        case 1278: ts(0, 8); return;
        case 1274:
        // Marks the list as changed and sends nothing; the next message 1122 acts on the mark and
        // clears it.
        case 1152: f.chUpdate = 1; return;
        case 1154:
            if (gates()) {
                // As with the input change, the mark forces a full unselect from either state,
                // here with reason 8.
                f.ts = 1;
                ts(0, 8);
            }
            return;
        // Ids without a rule, such as 1146 and 4242 in the random test, must leave flags, calls
        // and cache alone.
        default: return;
        }
    }

private:
    const Env* e_ = nullptr;

    bool has(const char* name) const {
        for (const std::string& h : e_->hidden)
            if (h == name) return false;
        return true;
    }
    bool gates() const { return e_->bound && e_->enable != 1; }
    void event(int ev) {
        // Does not look at the binding itself; the callers have checked it by then.
        if (has("c_ginga_send_network_event")) calls.push_back("event(" + std::to_string(ev) + ")");
    }
    void eventEx(int ev) {
        // Four things must be there: the binding, the entry point, a row for the current channel
        // and a record for its multiplex. If one is missing the event is dropped silently and the
        // flags already set stay as they are.
        if (!e_->bound || !has("c_ginga_send_network_event_ex")) return;
        const Row r = rowById(e_->current);
        if (!r.found) return;
        for (const selfix::Mux& m : selfix::kMuxes) {
            if (m.id != r.mux) continue;
            // The service id is cut to 16 bits: channel 4 has 0x10000 + 201 and goes out as 201.
            calls.push_back("event_ex(" + std::to_string(ev) + "," + std::to_string(m.network) + "," +
                            std::to_string(r.tsid) + ",0," + std::to_string(r.service & 0xFFFF) + ",0)");
        }
    }
    void select() {
        // The order is part of the rule, since the lists of calls are compared element by element.
        // Each entry point is tested on its own, so a hidden one leaves out its call and not the
        // rest.
        if (has("c_ginga_enable_screen")) calls.push_back("screen(1)");
        if (has("c_ginga_active")) calls.push_back("active");
        event(1);
        eventEx(1);
    }
    // pause is a set of bits, one for each reason to keep the stream unselected, and the stream is
    // selected when the last one goes. From 8, a block makes it 10; lifting 8 leaves 2 and the
    // stream stays off until that goes too.
    void ts(int selected, int reason) {
        // Comes before the bits are touched, so nothing moves pause through here while switched
        // off or unbound.
        if (!gates()) return;
        if (selected != 1) {
            // Recorded before the check of ts, so reasons pile up while the stream is already
            // unselected. No calls are sent then and the cache is not emptied.
            f.pause |= reason;
            if (f.ts != 1) return;
            f.ts = 0;
            if (has("c_ginga_enable_screen")) calls.push_back("screen(0)");
            if (has("c_ginga_deactive")) calls.push_back("deactive");
            event(2);
            cacheEmptied = true;
            return;
        }
        f.pause &= ~reason;
        // If the stream is already selected the reason is still lifted, but the stack is not told
        // again.
        if (f.pause != 0 || f.ts == 1) return;
        f.ts = 1;
        select();
    }
    void svc(int selected) {
        if (!gates()) return;
        if (selected != 1 && f.svc == 1) {
            // The service flag is independent of pause and ts. It turns even if the entry point is
            // hidden or the channel has no row, and then no event goes out.
            f.svc = 0;
            event(6);
        } else if (selected == 1 && f.svc == 0) {
            f.svc = 1;
            // Selecting a service sends the extended event alone, unlike select(), which sends the
            // plain one first.
            eventEx(5);
        }
    }
    void networkEvent(int ev) {
        if (!e_->bound || e_->enable == 1) return;
        if (e_->mode == E_DTV_SS_CH_BLOCK || e_->mode == E_DTV_SS_PARENTAL_BLOCK || e_->mode == E_DTV_SS_INPUT_BLOCK)
            return;
        // Set before the remaining checks, so need stays 1 even if the event cannot be sent. The
        // return for a blocked screen mode comes earlier and leaves it alone.
        if (ev == 4) f.need = 1;
        if (ev == 1 && !e_->audio) {
            // Without audio the selection is put off, not lost: need makes a later 1011 or 1280
            // carry it out.
            f.need = 1;
            return;
        }
        if (ev == 1 && e_->input != E_INPUT_DTV) return;
        if (!has("c_ginga_send_network_event")) return;
        event(ev);
        if (e_->stackResult == 0) f.ts = 1;  // whatever the event
        if (ev == 1) {
            // Depends on the event and not on the stack's answer: with a result of 3, ts keeps its
            // value but svc still becomes 1 and the extended event follows.
            f.svc = 1;
            eventEx(1);
        }
    }
    void playEnd(int32_t d2) {
        const Row last = rowById(e_->last);
        // The number is the low half of d2, while lastProg stores and compares the whole value.
        const Row next = rowByNumber(static_cast<uint32_t>(d2) & 0xFFFF);
        // A changed list goes before any comparison of channels and starts again with sameTs and
        // sameProg at 0.
        if (f.chUpdate == 1) {
            f.need = 1;
            if (has("c_ginga_send_network_event")) {
                // The unselect comes before event 4. Both hang on the plain event's entry point:
                // when that is hidden the stream stays selected, though need is set all the same.
                ts(0, 8);
                // Needs the binding but not the switch, so with enable at 1 ts() does nothing and
                // event 4 is still sent.
                if (e_->bound) event(4);
            }
            f.lastProg = d2;
            f.chUpdate = 0;
            f.sameTs = 0;
            f.sameProg = 0;
        } else if (last.mux == next.mux) {
            f.sameTs = 1;
            if (last.service == next.service) {
                f.sameProg = 1;
            } else if (!f.sameProg) {
                // Set to 1 so that svc(0) sends event 6 even if the service was already
                // unselected. When the gates are closed svc(0) returns and the flag stays 1. For
                // example, from channel 1 to number 11 the multiplex is the same and the service
                // goes from 100 to 101.
                f.svc = 1;
                f.need = 1;
                svc(0);
                f.lastProg = d2;
            }
        } else {
            f.sameTs = 0;
            // On another multiplex an equal service id is not enough; the number must also be the
            // one recorded last. Channels 1 and 7 share service 100, so from channel 1 a first
            // change to number 16 unselects and records 16, and a repeat of it counts as the same
            // programme.
            if (last.service == next.service && d2 == f.lastProg) {
                f.sameProg = 1;
            } else if (!f.sameProg) {
                f.need = 1;
                // Reason 16 is lifted by the wider masks 24 and 26, or by a forced selection, but
                // not by the plain change to locked, which lifts 8.
                ts(0, 16);
                f.lastProg = d2;
            }
        }
    }
};

void applyEnv(const Env& env) {
    povatv_fake::setValue("input", env.input);
    povatv_fake::setValue("small_window", env.small);
    povatv_fake::setValue("scan", env.scan);
    povatv_fake::setValue("audio_stream", env.audio);
    povatv_fake::setValue("pvr_motion", env.pvr);
    povatv_fake::setValue("current_channel", env.current);
    povatv_fake::setValue("last_channel", env.last);
    ymx_property_set("app.ui.ginga.enable", std::to_string(env.enable).c_str());
    // Failures asked for by the step before are dropped first; one that was never used up would
    // otherwise hit this step.
    povatv_fake::clearFailures();
    if (env.countFails) povatv_fake::failCall("ymx_channel_get_channel_count_by_mask", 1, 1);
    if (env.scanFails) povatv_fake::failCall("ymx_dtv_scan_get_status", 1, 1);
}

// One message against the bridge, with the environment switched on.
void deliver(const Env& env, int32_t id, int32_t d1, int32_t d2) {
    // The environment and the cache are set up before anything is hidden, and the journal is
    // cleared so that stackCalls() shows this message alone. The hiding objects live until the
    // function returns, so the caller checks the flags with the binding and entry points restored.
    applyEnv(env);
    stackfake::clear();
    // Refilled for each message, so an empty cache afterwards can only come from this one.
    selfix::fillAppCache();
    // Held by pointer because the hiding is conditional but must last to the end of the function,
    // past the if.
    std::unique_ptr<selfix::HideBinding> unbound;
    if (!env.bound) unbound.reset(new selfix::HideBinding);
    selfix::HideEntryPoints hidden(env.hidden);
    if (id == kNetworkEventCommand) {
        // Set for the command alone; in the model, too, no platform message looks at the screen
        // mode.
        povatv_fake::setValue("screen_mode", env.mode);
        stackfake::setResult("c_ginga_send_network_event", env.stackResult);
        ymx_ginga_send_network_event(static_cast<EN_YMX_GINGA_EVENT_CODE>(d1));
        // Put back at once, so that a failing answer does not carry over to later messages.
        stackfake::setResult("c_ginga_send_network_event", 0);
    } else {
        selfix::message(id, d1, d2);
    }
}

class Selection : public ::testing::Test {
protected:
    // Loads the stack without the subscription, so messages reach the bridge by direct calls on
    // the test's own thread and no waiting is needed.
    void SetUp() override { selfix::freshLoaded(); }
    void TearDown() override {
        povatv_fake::clearFailures();
        ginga_unload();
    }
};

// Runs up to 100 sequences of 100 messages. Each step draws an environment and a message, gives
// both to the model and to the bridge, and compares flags, calls in order and whether the cache
// was emptied.
TEST_F(Selection, RandomSequencesFollowTheReferenceModel) {
    // Repeated ids are drawn more often: lock, unlock, normal video, play end and the command
    // drive most of the changes of state. 1146 and 4242 are there to change nothing.
    const int32_t kIds[] = {1064, 1017, 1017, 1016, 1016, 1007, 1008, 1134, 1011, 1011, 1011,
                            1122, 1122, 1122, 1280, 1280, 2040, 1278, 1274, 1154, 1152, 1146, 4242,
                            kNetworkEventCommand, kNetworkEventCommand};
    const char* const kEntryPoints[] = {"c_ginga_enable_screen", "c_ginga_active", "c_ginga_deactive",
                                        "c_ginga_send_network_event", "c_ginga_send_network_event_ex"};
    // Includes the awkward rows: 4 has a service id over 16 bits, 5 a multiplex without a record,
    // 6 is analog and 9 has no row at all.
    const uint32_t kIdsOnAir[] = {1, 2, 3, 4, 5, 6, 7, 9};
    int selections = 0, unselections = 0;
    povatv_fake::setLogThresholds(YMX_GINGA_LOG_MODULE, 99, 99);  // thousands of steps: no log capture
    // Both loops stop at the first failure, so the trace names the step where model and bridge
    // first parted.
    for (unsigned seed = 1; seed <= 100 && !HasFailure(); ++seed) {
        // The seed fixes the whole sequence, so a failing seed can be run again. Adding or
        // reordering draws below changes what each seed produces.
        std::mt19937 rng(seed);
        auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
        auto pick = [&](const auto& arr) { return arr[rng() % (sizeof(arr) / sizeof(arr[0]))]; };
        selfix::setFlags(Flags{});
        Model model;
        for (int step = 0; step < 100 && !HasFailure(); ++step) {
            Env env;
            env.bound = !chance(4);
            // 1 in about 8 of 100 steps; 2 in about 5 of 100 of the others, to show that a value
            // other than 1 does not switch off.
            env.enable = chance(8) ? 1 : chance(5) ? 2 : 0;
            env.input = chance(80) ? E_INPUT_DTV : E_INPUT_HDMI1;
            env.small = chance(10);
            env.countFails = chance(10);
            env.scan = chance(25) ? E_SCAN_STATUS_PROGRESS : E_SCAN_STATUS_IDLE;
            env.scanFails = chance(10);
            env.audio = !chance(12);
            env.pvr = chance(15) ? E_PVR_MOTION_PLAY : -1;
            env.current = pick(kIdsOnAir);
            env.last = static_cast<uint16_t>(pick(kIdsOnAir));
            // Each entry point is hidden independently, so a step may lack several at once.
            for (const char* ep : kEntryPoints)
                if (chance(6)) env.hidden.push_back(ep);
            const int32_t id = pick(kIds);
            int32_t d1 = 0, d2 = 0;
            if (id == 1064) d2 = chance(70) ? E_INPUT_DTV : E_INPUT_HDMI2;
            if (id == 2040) d1 = chance(60) ? E_FPI_DTV_DELIVERY_TYPE_ISDB : 1;
            // Numbers 10 to 16 are the line-up's; adding 80 gives 90 to 96, which no channel has,
            // for the path where the lookup finds nothing.
            if (id == 1122) d2 = static_cast<int32_t>(10 + rng() % 7) + (chance(8) ? 80 : 0);
            if (id == kNetworkEventCommand) {
                const int events[] = {1, 1, 2, 4, 5};
                d1 = pick(events);
                env.mode = chance(15) ? E_DTV_SS_PARENTAL_BLOCK : E_DTV_SS_NORMAL;
                env.stackResult = chance(25) ? 3 : 0;
            }
            if (id == 1280) d1 = chance(30) ? 1 : 0;

            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " message " +
                         std::to_string(id) + " " + std::to_string(d1) + " " + std::to_string(d2));
            model.run(env, id, d1, d2);
            deliver(env, id, d1, d2);
            EXPECT_EQ(selfix::flags(), model.f);
            EXPECT_EQ(selfix::stackCalls(), model.calls);
            EXPECT_EQ(selfix::appCacheEmpty(), model.cacheEmptied);
            for (const std::string& c : model.calls) {
                // The comparison adds 1 when true. The totals prove that the random steps really
                // reach selections and unselections, since a run that never did could pass the
                // comparisons above without testing much.
                selections += c == "event(1)";
                unselections += c == "event(2)";
            }
            selfix::setFlags(model.f);  // go on from the model's state even after a mismatch
        }
    }
    // The thresholds were raised for this test and are set back for those that look for log lines.
    povatv_fake::setLogThresholds(YMX_GINGA_LOG_MODULE, 0, 0);
    // The sequences reach both directions many times.
    EXPECT_GT(selections, 100);
    EXPECT_GT(unselections, 100);
}

// --- the edge cases, as scenarios -----------------------------------------

struct Msg {
    int32_t id, d1, d2;
    // Applied to a fresh Env for its own message, so the change does not last into the next one.
    std::function<void(Env&)> env;  // changes to the default environment, or null
};

struct Scenario {
    const char* name;
    Flags start;
    std::vector<Msg> messages;
    // The flags after all the messages, whereas calls covers the last one, because deliver()
    // clears the journal each time.
    Flags want;
    std::vector<std::string> calls;  // of the last message
    bool cacheEmptied;               // by the last message
};

// Event 1, network 0x0401 = 1025, stream 0x101 = 257 and service 100, with the two fixed zeros
// between and after.
const std::string kSelectEx = "event_ex(1,1025,257,0,100,0)";  // channel 1 on multiplex 1

// Fields the change does not name keep the start values, among them svc 1, lock 1 and lastChId -1,
// so a row spells out just what differs.
Flags with(std::function<void(Flags&)> change) {
    Flags f;
    change(f);
    return f;
}

TEST_F(Selection, EdgeCases) {
    // The third row, traced: unlock gives pause 8 and lock 0, the block makes it 10 with need 1,
    // and the lock lifts 8. That leaves 2, so the stream stays unselected and nothing is sent. The
    // fourth row adds normal video, which finds need at 1, wipes pause and selects.
    const Scenario scenarios[] = {
        {"unlock while selected unselects with reason 8", with([](Flags& f) { f.ts = 1; }), {{1016, 0, 0, nullptr}},
         with([](Flags& f) { f.pause = 8; f.lock = 0; }), {"screen(0)", "deactive", "event(2)"}, true},
        {"the lock after it selects again, plain and extended event",
         with([](Flags& f) { f.ts = 1; }), {{1016, 0, 0, nullptr}, {1017, 0, 0, nullptr}},
         with([](Flags& f) { f.ts = 1; }), {"screen(1)", "active", "event(1)", kSelectEx}, false},
        {"unlock, parental block, lock: the block holds the stream",
         with([](Flags& f) { f.ts = 1; }),
         {{1016, 0, 0, nullptr}, {1008, 0, 0, nullptr}, {1017, 0, 0, nullptr}},
         with([](Flags& f) { f.pause = 2; f.need = 1; }), {}, false},
        {"then normal video with the pending selection forces it",
         with([](Flags& f) { f.ts = 1; }),
         {{1016, 0, 0, nullptr}, {1008, 0, 0, nullptr}, {1017, 0, 0, nullptr}, {1011, 0, 0, nullptr}},
         with([](Flags& f) { f.ts = 1; }), {"screen(1)", "active", "event(1)", kSelectEx}, false},
        {"lock during a scan changes nothing", with([](Flags& f) { f.lock = 0; f.pause = 8; }),
         {{1017, 0, 0, [](Env& e) { e.scan = E_SCAN_STATUS_PROGRESS; }}},
         with([](Flags& f) { f.lock = 0; f.pause = 8; }), {}, false},
        {"the first lock after start selects with reason 24", Flags{}, {{1017, 0, 0, nullptr}},
         with([](Flags& f) { f.ts = 1; }), {"screen(1)", "active", "event(1)", kSelectEx}, false},
        {"the first lock keeps other reasons", with([](Flags& f) { f.pause = 24 | 1; }), {{1017, 0, 0, nullptr}},
         with([](Flags& f) { f.pause = 1; }), {}, false},
        {"input to DTV with the zoom window shown: nothing", with([](Flags& f) { f.pause = 12; }),
         {{1064, 0, E_INPUT_DTV, [](Env& e) { e.small = true; }}}, with([](Flags& f) { f.pause = 12; }), {}, false},
        {"input to DTV with no channel of the list: nothing", with([](Flags& f) { f.pause = 12; }),
         {{1064, 0, E_INPUT_DTV, [](Env& e) { e.countFails = true; }}}, with([](Flags& f) { f.pause = 12; }), {},
         false},
        {"input to DTV selects with reason 12", with([](Flags& f) { f.pause = 12; }),
         {{1064, 0, E_INPUT_DTV, nullptr}}, with([](Flags& f) { f.ts = 1; }),
         {"screen(1)", "active", "event(1)", kSelectEx}, false},
        {"input to HDMI while unselected: the full unselect", Flags{}, {{1064, 0, E_INPUT_HDMI1, nullptr}},
         with([](Flags& f) { f.pause = 4; }), {"screen(0)", "deactive", "event(2)"}, true},
        {"input to HDMI while switched off: the stream is not marked selected", Flags{},
         {{1064, 0, E_INPUT_HDMI1, [](Env& e) { e.enable = 1; }}}, Flags{}, {}, false},
        {"channel list cleared while switched off: not marked, and a later lock selects", Flags{},
         {{1154, 0, 0, [](Env& e) { e.enable = 1; }}, {1017, 0, 0, nullptr}}, with([](Flags& f) { f.ts = 1; }),
         {"screen(1)", "active", "event(1)", kSelectEx}, false},
        {"channel list cleared while unbound: not marked", Flags{}, {{1154, 0, 0, [](Env& e) { e.bound = false; }}},
         Flags{}, {}, false},
        {"channel list cleared: the full unselect", Flags{}, {{1154, 0, 0, nullptr}},
         with([](Flags& f) { f.pause = 8; }), {"screen(0)", "deactive", "event(2)"}, true},
        {"delivery ISDB selects with reason 1", with([](Flags& f) { f.pause = 1; }), {{2040, 4, 0, nullptr}},
         with([](Flags& f) { f.ts = 1; }), {"screen(1)", "active", "event(1)", kSelectEx}, false},
        {"another delivery unselects with reason 1", with([](Flags& f) { f.ts = 1; }), {{2040, 3, 0, nullptr}},
         with([](Flags& f) { f.pause = 1; }), {"screen(0)", "deactive", "event(2)"}, true},
        {"switched off: no message moves pause_level or a selection", with([](Flags& f) { f.ts = 1; f.pause = 4; }),
         {{1016, 0, 0, [](Env& e) { e.enable = 1; }}, {2040, 4, 0, [](Env& e) { e.enable = 1; }},
          {1007, 0, 0, [](Env& e) { e.enable = 1; }}, {1278, 0, 0, [](Env& e) { e.enable = 1; }}},
         with([](Flags& f) { f.ts = 1; f.pause = 4; f.lock = 0; f.need = 1; }), {}, false},
        {"the first service selection sends nothing", with([](Flags& f) { f.sameTs = 1; }), {{1011, 0, 0, nullptr}},
         with([](Flags& f) { f.sameTs = 1; }), {}, false},
        {"a service change inside the multiplex unselects the service", with([](Flags& f) { f.ts = 1; }),
         {{1122, 0, 11, nullptr}}, with([](Flags& f) { f.ts = 1; f.svc = 0; f.need = 1; f.sameTs = 1; f.lastProg = 11; }),
         {"event(6)"}, false},
        {"and the video after it selects the new service, extended event",
         with([](Flags& f) { f.ts = 1; }),
         {{1122, 0, 11, nullptr}, {1280, 0, 0, [](Env& e) { e.current = 2; }}},
         with([](Flags& f) { f.ts = 1; f.sameTs = 1; f.lastProg = 11; f.lastChId = 2; }),
         {"event_ex(5,1025,257,0,101,0)"}, false},
        {"a service id over 16 bits goes as its low half", with([](Flags& f) { f.svc = 0; f.sameTs = 1; }),
         {{1011, 0, 0, [](Env& e) { e.current = 4; }}}, with([](Flags& f) { f.sameTs = 1; }),
         {"event_ex(5,1026,514,0,201,0)"}, false},
        {"a multiplex without a record: no extended event", Flags{}, {{1017, 0, 0, [](Env& e) { e.current = 5; }}},
         with([](Flags& f) { f.ts = 1; }), {"screen(1)", "active", "event(1)"}, false},
        {"channel play end to the same number and service: same programme", with([](Flags& f) { f.ts = 1; }),
         {{1122, 0, 10, nullptr}}, with([](Flags& f) { f.ts = 1; f.sameTs = 1; f.sameProg = 1; }), {}, false},
        {"the next normal video clears it without selecting",
         with([](Flags& f) { f.ts = 1; f.svc = 0; }), {{1122, 0, 10, nullptr}, {1011, 0, 0, nullptr}},
         with([](Flags& f) { f.ts = 1; f.svc = 0; f.sameTs = 1; }), {}, false},
        {"a change to another multiplex unselects with reason 16", with([](Flags& f) { f.ts = 1; }),
         {{1122, 0, 12, nullptr}}, with([](Flags& f) { f.pause = 16; f.need = 1; f.lastProg = 12; }),
         {"screen(0)", "deactive", "event(2)"}, true},
        {"the list changed: stream unselected, list event, flags reset",
         with([](Flags& f) { f.ts = 1; f.chUpdate = 1; f.sameTs = 1; f.sameProg = 1; }), {{1122, 0, 12, nullptr}},
         with([](Flags& f) { f.pause = 8; f.need = 1; f.lastProg = 12; }),
         {"screen(0)", "deactive", "event(2)", "event(4)"}, true},
        {"video unmute during recording playback: nothing", with([](Flags& f) { f.need = 1; f.svc = 0; }),
         {{1280, 0, 0, [](Env& e) { e.pvr = E_PVR_MOTION_PAUSE; }}}, with([](Flags& f) { f.need = 1; f.svc = 0; }),
         {}, false},
        {"video unmute with a pending selection selects service, then stream",
         with([](Flags& f) { f.need = 1; f.svc = 0; f.pause = 16; }), {{1280, 0, 0, nullptr}},
         with([](Flags& f) { f.ts = 1; f.lastChId = 1; }),
         {"event_ex(5,1025,257,0,100,0)", "screen(1)", "active", "event(1)", kSelectEx}, false},
        {"normal video waiting without audio: nothing", with([](Flags& f) { f.need = 1; f.pause = 2; }),
         {{1011, 0, 0, [](Env& e) { e.audio = false; }}}, with([](Flags& f) { f.need = 1; f.pause = 2; }), {},
         false},
        {"resume and channel update mark the list; time update does nothing", Flags{},
         {{1274, 0, 0, nullptr}, {1146, 0, 0, nullptr}, {1152, 0, 0, nullptr}, {7777, 0, 0, nullptr}},
         with([](Flags& f) { f.chUpdate = 1; }), {}, false},
        {"suspend unselects with reason 8", with([](Flags& f) { f.ts = 1; }), {{1278, 0, 0, nullptr}},
         with([](Flags& f) { f.pause = 8; }), {"screen(0)", "deactive", "event(2)"}, true},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        // Set once for each scenario, so its messages build on one another and nothing comes over
        // from the scenario before.
        selfix::setFlags(s.start);
        for (const Msg& m : s.messages) {
            Env env;
            if (m.env) m.env(env);
            deliver(env, m.id, m.d1, m.d2);
        }
        EXPECT_EQ(selfix::flags(), s.want);
        EXPECT_EQ(selfix::stackCalls(), s.calls);
        EXPECT_EQ(selfix::appCacheEmpty(), s.cacheEmptied);
    }
}

TEST_F(Selection, NullMessageAndUnboundStackChangeNothing) {
    selfix::setFlags(with([](Flags& f) { f.ts = 1; }));
    // A null message is accepted and answered with 0.
    EXPECT_EQ(msg_callback_fn(nullptr, nullptr), 0);
    {
        selfix::HideBinding unbound;
        // Called directly, in both directions, because the binding must be checked before pause or
        // ts moves. Each call logs one line, which makes the two expected below.
        ginga_send_ts_serivce_selected(1, 0, PauseForSignal);
        ginga_send_ts_serivce_selected(0, 0, 0);
    }
    EXPECT_EQ(selfix::flags(), with([](Flags& f) { f.ts = 1; }));
    EXPECT_TRUE(stackfake::journal().empty());
    EXPECT_TRUE(stackfake::logged("ginga_dll_handle NULL \n", 2));
}

TEST_F(Selection, MessagesArriveThroughTheSubscription) {
    // LOAD through the command subscribes the bridge; the platform's message
    // thread then drives the selection.
    ginga_unload();
    // The fixture had loaded without a subscription, hence the unload first. This load must leave
    // exactly one subscriber, or the message would be handled not at all or more than once.
    ASSERT_EQ(ymx_ginga_send_state(EN_YMX_GINGA_LOAD), 0);
    ASSERT_EQ(povatv_fake::messageSubscriberCount(), 1);
    selfix::setFlags(Flags{});
    povatv_fake::setValue("current_channel", 1);
    // Drops what the load itself sent, so that the calls compared below come from the message.
    stackfake::clear();
    povatv_fake::injectMessage(CMD_UI_NOTIFY_SIGNAL_LOCK, 0, 0);
    // The handler runs on the platform's thread, so the journal and flags may be read only once
    // delivery is done. From the start flags the lock finds lock 1 and ts 0 and takes the path
    // that lifts 24.
    ASSERT_TRUE(povatv_fake::waitMessagesDelivered(5000));
    EXPECT_EQ(selfix::stackCalls(), (std::vector<std::string>{"screen(1)", "active", "event(1)", kSelectEx}));
    EXPECT_EQ(selfix::flags().ts, 1);
}

}  // namespace
