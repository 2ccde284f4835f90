// The fake television: one in-memory state behind one lock, every platform
// call journalled, every result injectable.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <unordered_set>

#include "FakeTv.h"
#include "povatv/fake_tv.h"

using povatv_fake_internal::format;

namespace povatv_fake_internal {

std::string vformat(const char* fmt, va_list ap) {
    // The first vsnprintf uses up the list it is given, so it works on a copy and ap stays fresh
    // for the second pass.
    va_list copy;
    va_copy(copy, ap);
    char small[512];
    const int n = std::vsnprintf(small, sizeof(small), fmt, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // n leaves out the terminator: 511 characters still fit in small, 512 need the second pass.
    if (static_cast<size_t>(n) < sizeof(small)) return std::string(small, static_cast<size_t>(n));
    // One byte more for the terminator, cut off again below: a text of 600 characters is written
    // into 601 bytes and resized to 600.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&out[0], out.size(), fmt, ap);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    return s;
}

// The backslash is escaped as well, so that a real line end, written as \n, differs from a
// backslash followed by n, written as \\n.
std::string escapeLine(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

}  // namespace povatv_fake_internal

namespace {

// The oldest line is dropped once the journal holds this many, so a long run keeps its latest
// calls.
constexpr size_t kJournalCap = 20000;

// The result to inject and how many calls it is still good for. A negative times never runs out;
// an entry that counts down to zero is erased.
struct Fail {
    int32_t result;
    int times;
};

// The whole state of the television. Everything here is read and written under lock. The numeric
// settings are all int64_t so that kKeys can reach each of them through one type of member
// pointer.
struct Tv {
    std::mutex lock;
    std::map<std::string, std::string> props;
    // Holds each text ymx_property_get has returned. Nothing is removed, not even by a reset, so a
    // caller's pointer stays good after the property changes.
    std::unordered_set<std::string> interned;  // node-based: addresses stay
    std::string propFile;
    // True once the file has been looked for, whether or not it was there.
    bool propFileChecked = false;

    int64_t init_polls = 0, polls = 0;
    int64_t country = E_BRAZIL, language = E_LANGUAGE_PORTUGUESE, input = E_INPUT_DTV;
    int64_t scan = E_SCAN_STATUS_IDLE, pvr_motion = -1, small_window = 0, screen_mode = E_DTV_SS_NORMAL;
    int64_t audio_stream = 1, hw_support = 1, current_channel = 0, last_channel = 0, property_no_text = 0;
    std::deque<ymx_channel_info_t> channels;
    std::deque<ymx_dtv_mux_info_t> muxes;
    std::map<int, int16_t> volume;
    int16_t balance = 0;
    // Audio values by type; a type that was never set reads as 0.
    std::map<int, int16_t> values;

    std::map<std::string, Fail> fails;
    std::deque<std::string> journal;

    // POVATV_INIT_POLLS sets the start value of init_polls (for a service
    // process that polls before anyone can reach its control socket).
    Tv() { resetLocked(); }
    // Puts back the start values but keeps propFile and interned. As propFileChecked is cleared,
    // the next property access reads the file again, so saved properties survive a reset. The
    // constructor runs this too, so a start value changed here must match its initializer above.
    void resetLocked() {
        props.clear();
        propFileChecked = false;
        const char* polls_env = std::getenv("POVATV_INIT_POLLS");
        init_polls = polls_env ? std::atoi(polls_env) : 0;
        polls = 0;
        country = E_BRAZIL;
        language = E_LANGUAGE_PORTUGUESE;
        input = E_INPUT_DTV;
        scan = E_SCAN_STATUS_IDLE;
        pvr_motion = -1;
        small_window = 0;
        screen_mode = E_DTV_SS_NORMAL;
        audio_stream = 1;
        hw_support = 1;
        current_channel = last_channel = 0;
        property_no_text = 0;
        channels.clear();
        muxes.clear();
        volume.clear();
        balance = 0;
        values.clear();
        fails.clear();
        journal.clear();
    }
};

// Created on first use and never freed, so calls from detached threads still find it during
// shutdown.
Tv& tv() {
    static Tv* t = new Tv;
    return *t;
}

// Ties a key of the control API to a member of Tv. A new int64_t setting needs its row in kKeys
// before setValue and getValue can reach it.
struct KeyField {
    const char* name;
    int64_t Tv::*field;
};
const KeyField kKeys[] = {
    {"init_polls", &Tv::init_polls},       {"country", &Tv::country},
    {"language", &Tv::language},           {"input", &Tv::input},
    {"scan", &Tv::scan},                   {"pvr_motion", &Tv::pvr_motion},
    {"small_window", &Tv::small_window},   {"screen_mode", &Tv::screen_mode},
    {"audio_stream", &Tv::audio_stream},   {"hw_support", &Tv::hw_support},
    {"current_channel", &Tv::current_channel}, {"last_channel", &Tv::last_channel},
    {"property_no_text", &Tv::property_no_text},
};

// One call: journal it; true (and *result) when a failure is injected.
bool enter(Tv& t, const char* name, const std::string& args, fpi_error* result) {
    // A failure injected for these exact arguments goes before one for the name.
    auto it = t.fails.find(std::string(name) + "(" + args + ")");
    // The name alone is the fallback. With failures set for both "ymx_channel_play(5)" and
    // "ymx_channel_play", a play of 5 uses up the first, and a play of 6 the second.
    if (it == t.fails.end()) it = t.fails.find(name);
    bool failed = false;
    if (it != t.fails.end() && it->second.times != 0) {
        *result = it->second.result;
        // The result has been read by now, as erasing the entry invalidates it. With times 2, the
        // first failing call leaves 1 and the second removes the entry.
        if (it->second.times > 0 && --it->second.times == 0) t.fails.erase(it);
        failed = true;
    }
    // Room is made before the new line goes in, so the journal never exceeds the cap.
    if (t.journal.size() >= kJournalCap) t.journal.pop_front();
    t.journal.push_back(std::string(name) + "(" + args + ")" + (failed ? format(" = %d injected", *result) : ""));
    return failed;
}

// Appends to the newest line, which is the right one only while the caller has held the lock since
// enter. A finished call then reads "ymx_channel_play(5) = 0".
void noteResult(Tv& t, fpi_error r) {
    if (!t.journal.empty()) t.journal.back() += format(" = %d", r);
}

// Equal texts share one entry, so repeated reads of an unchanged property return the same pointer
// and take no more memory.
const char* intern(Tv& t, const std::string& s) { return t.interned.insert(s).first->c_str(); }

// Reads the file on the first property access after a start, a reset or a change of path. Lines
// without '=' or with an empty name are skipped, and the last of several lines with one name wins.
void loadPropertiesLocked(Tv& t) {
    if (t.propFileChecked) return;
    // Set before the file is opened, so a missing file is not tried again on every access.
    t.propFileChecked = true;
    if (t.propFile.empty()) {
        // The environment is asked only while no path is set. A path found there is kept, and
        // later saves go to it as well.
        const char* env = std::getenv("POVATV_PROPERTY_FILE");
        if (env) t.propFile = env;
    }
    if (t.propFile.empty()) return;
    std::ifstream in(t.propFile);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        // Splits at the first '=', so a value may contain more of them: "a=b=c" sets a to "b=c".
        // Values from the file replace those in memory.
        t.props[line.substr(0, eq)] = line.substr(eq + 1);
    }
}

// Without a path the properties live in memory only. Otherwise the whole map is written out on
// each change, sorted by name.
void savePropertiesLocked(Tv& t) {
    if (t.propFile.empty()) return;
    const std::string tmp = t.propFile + ".tmp";
    {
        // The stream is confined to this block, so it is flushed and closed before the rename puts
        // the new file in place of the old one.
        std::ofstream out(tmp, std::ios::trunc);
        for (const auto& kv : t.props) out << kv.first << '=' << kv.second << '\n';
    }
    std::rename(tmp.c_str(), t.propFile.c_str());
}

// Returns the first row with this id, or null. The pointer leads into t.channels and must not be
// used after the lock is released, since a reset clears the rows.
const ymx_channel_info_t* findChannel(const Tv& t, uint32_t id) {
    for (const auto& c : t.channels) {
        if (c.channelId == id) return &c;
    }
    return nullptr;
}

// A text that cannot leave its line in the journal or the property file.
bool plainText(const char* s, size_t maxLen) {
    // Looks at no more than maxLen + 1 characters: with maxLen 255, a result of 256 already means
    // too long, and the rest is never read.
    const size_t n = strnlen(s, maxLen + 1);
    if (n > maxLen) return false;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] == '\n' || s[i] == '\r') return false;
    }
    return true;
}

// Opens a platform function: declares t, lk and injected in the function's own scope, so the lock
// is held until the return. An injected failure returns here, before arguments are checked or
// state changes. Code after it must not call journalNote or the control functions, which take the
// same non-recursive lock.
#define TV_ENTER(name, args)                  \
    Tv& t = tv();                             \
    std::lock_guard<std::mutex> lk(t.lock);   \
    fpi_error injected = 0;                   \
    if (enter(t, name, args, &injected)) return injected

// Needs the t and the held lock from TV_ENTER. r is evaluated once, and the result is added to the
// call's journal line before returning.
#define TV_RETURN(r)         \
    do {                     \
        fpi_error r_ = (r);  \
        noteResult(t, r_);   \
        return r_;           \
    } while (0)

}  // namespace

// --- control API -------------------------------------------------------------

bool povatv_fake_internal::propertyValue(const std::string& name, std::string* value) {
    // Loads the file if needed, so the framework sees saved properties even before the first
    // platform call. The value is left alone when the name is not set.
    Tv& t = tv();
    std::lock_guard<std::mutex> lk(t.lock);
    loadPropertiesLocked(t);
    auto it = t.props.find(name);
    if (it == t.props.end()) return false;
    *value = it->second;
    return true;
}

void povatv_fake_internal::journalNote(const std::string& line) {
    Tv& t = tv();
    std::lock_guard<std::mutex> lk(t.lock);
    if (t.journal.size() >= kJournalCap) t.journal.pop_front();
    // The line is stored as given, without a result or a look at the injected failures.
    t.journal.push_back(line);
}

namespace povatv_fake {

void resetLog();

// The inner block lets go of the lock before resetLog runs.
void reset() {
    {
        Tv& t = tv();
        std::lock_guard<std::mutex> lk(t.lock);
        t.resetLocked();
    }
    resetLog();
}

// False for an unknown key. The value is stored without a range check and is cast to the
// platform's type only when a call reads it.
bool setValue(const std::string& key, int64_t value) {
    Tv& t = tv();
    std::lock_guard<std::mutex> lk(t.lock);
    for (const KeyField& k : kKeys) {
        if (key == k.name) {
            t.*(k.field) = value;
            // The count starts over, so the new number applies to the polls from now on rather
            // than to those already made.
            if (key == "init_polls") t.polls = 0;
            return true;
        }
    }
    return false;
}

int64_t getValue(const std::string& key) {
    Tv& t = tv();
    std::lock_guard<std::mutex> lk(t.lock);
    for (const KeyField& k : kKeys) {
        if (key == k.name) return t.*(k.field);
    }
    // An unknown key reads as 0, just like a setting that is 0.
    return 0;
}

// Rows keep the order in which they were added, and lookups return the first match, so a second
// row with the same id stays hidden behind the first.
void addChannel(const ymx_channel_info_t& row) {
    Tv& t = tv();
    std::lock_guard<std::mutex> lk(t.lock);
    t.channels.push_back(row);
}

void addMux(const ymx_dtv_mux_info_t& row) {
    Tv& t = tv();
    std::lock_guard<std::mutex> lk(t.lock);
    t.muxes.push_back(row);
}

int16_t audioVolume(EN_YMX_AUDIO_DEVICE_TYPE d) {
    Tv& t = tv();
    std::lock_guard<std::mutex> lk(t.lock);
    // The lookup creates a missing entry, so a device that was never set reads as 0.
    return t.volume[d];
}
void setAudioVolume(EN_YMX_AUDIO_DEVICE_TYPE d, int16_t v) {
    Tv& t = tv();
    std::lock_guard<std::mutex> lk(t.lock);
    t.volume[d] = v;
}
int16_t audioBalance() {
    Tv& t = tv();
    std::lock_guard<std::mutex> lk(t.lock);
    return t.balance;
}
void setAudioBalance(int16_t v) {
    Tv& t = tv();
    std::lock_guard<std::mutex> lk(t.lock);
    t.balance = v;
}
int16_t audioValue(EN_YMX_AUDIO_VALUE_TYPE type) {
    Tv& t = tv();
    std::lock_guard<std::mutex> lk(t.lock);
    return t.values[type];
}
void setAudioValue(EN_YMX_AUDIO_VALUE_TYPE type, int16_t v) {
    Tv& t = tv();
    std::lock_guard<std::mutex> lk(t.lock);
    t.values[type] = v;
}

// Loads the new file at once and lays its values over the properties in memory; those it does not
// name stay. An empty path falls back to POVATV_PROPERTY_FILE.
void setPropertyFile(const std::string& path) {
    Tv& t = tv();
    std::lock_guard<std::mutex> lk(t.lock);
    t.propFile = path;
    t.propFileChecked = false;
    loadPropertiesLocked(t);
}

// The name is either a bare function name or the call exactly as journalled, such as
// "ymx_channel_play(5)". Setting it again replaces the earlier entry, times 0 removes it, and a
// negative times lasts until cleared.
void failCall(const std::string& name, int32_t result, int times) {
    Tv& t = tv();
    std::lock_guard<std::mutex> lk(t.lock);
    if (times == 0) t.fails.erase(name);
    else t.fails[name] = Fail{result, times};
}

void clearFailures() {
    Tv& t = tv();
    std::lock_guard<std::mutex> lk(t.lock);
    t.fails.clear();
}

std::vector<std::string> journal() {
    Tv& t = tv();
    std::lock_guard<std::mutex> lk(t.lock);
    // A copy, so the caller can go through it while other threads add lines.
    return std::vector<std::string>(t.journal.begin(), t.journal.end());
}

void clearJournal() {
    Tv& t = tv();
    std::lock_guard<std::mutex> lk(t.lock);
    t.journal.clear();
}

// Works on the copy from journal(), so its lines can be moved out. The prefix "ymx_channel_play"
// also matches "ymx_channel_play_get_current_channel_id()"; adding the "(" narrows it to the one
// call.
std::vector<std::string> journalMatching(const std::string& prefix) {
    std::vector<std::string> out;
    for (std::string& l : journal()) {
        if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(std::move(l));
    }
    return out;
}

}  // namespace povatv_fake

// --- the platform's entry points ----------------------------------------------

extern "C" {

fpi_error ymx_setting_get_state(EN_FUNC_STATE state, fpi_bool* value) {
    TV_ENTER("ymx_setting_get_state", format("%d", state));
    if (!value) TV_RETURN(1);
    if (state != EN_FUNC_STATE_INIT_FINISH) TV_RETURN(1);
    // Only valid polls count; an injected failure, a null pointer or another state does not get
    // here. With init_polls 2, the first two polls report 0 and the third reports 1.
    ++t.polls;
    *value = t.polls > t.init_polls ? 1 : 0;
    TV_RETURN(0);
}

fpi_error ymx_setting_get_menu_language(MEMBER_LANGUAGE* language) {
    TV_ENTER("ymx_setting_get_menu_language", "");
    if (!language) TV_RETURN(1);
    *language = static_cast<MEMBER_LANGUAGE>(t.language);
    TV_RETURN(0);
}

fpi_error ymx_property_set(const char* name, const char* value) {
    // Keeps each property on one line of the file. A name may not contain '=', because loading
    // splits there; a value may. Checked before the name and value are formatted, so a null never
    // reaches format.
    const bool ok = name && value && *name && plainText(name, 255) && !std::strchr(name, '=') &&
                    plainText(value, 4095);
    TV_ENTER("ymx_property_set", ok ? format("%s,%s", name, value) : std::string("invalid"));
    if (!ok) TV_RETURN(1);
    // Must come before the change: a later load would put the file's old value back over the new
    // one, and the save would drop properties not yet read.
    loadPropertiesLocked(t);
    t.props[name] = value;
    savePropertiesLocked(t);
    TV_RETURN(0);
}

// Does not use TV_ENTER because it returns a text, not an error code: an injected result shows in
// the journal only, and the caller gets null.
const char* ymx_property_get(const char* name, const char* def) {
    Tv& t = tv();
    std::lock_guard<std::mutex> lk(t.lock);
    fpi_error injected = 0;
    const bool valid = name && plainText(name, 255);
    // enter comes first in the condition, so the call is journalled even when property_no_text
    // makes it return null.
    if (enter(t, "ymx_property_get", valid ? format("%s,%s", name, def ? def : "(null)") : "invalid", &injected) ||
        t.property_no_text) {
        return nullptr;
    }
    loadPropertiesLocked(t);
    const char* result = nullptr;
    if (valid) {
        auto it = t.props.find(name);
        if (it != t.props.end()) result = intern(t, it->second);
    }
    // The default serves for a missing property and for an invalid name alike. It is interned too,
    // so the result does not depend on how long the caller keeps def.
    if (!result && def) result = intern(t, def);
    if (!t.journal.empty()) t.journal.back() += std::string(" = ") + (result ? result : "(null)");
    return result;
}

fpi_error ymx_channel_get_system_country(MEMBER_COUNTRY* country) {
    TV_ENTER("ymx_channel_get_system_country", "");
    if (!country) TV_RETURN(1);
    *country = static_cast<MEMBER_COUNTRY>(t.country);
    TV_RETURN(0);
}

fpi_error ymx_channel_play_get_current_channel_id(uint32_t* id) {
    TV_ENTER("ymx_channel_play_get_current_channel_id", "");
    if (!id) TV_RETURN(1);
    *id = static_cast<uint32_t>(t.current_channel);
    TV_RETURN(0);
}

fpi_error ymx_channel_get_channel_info_by_id(uint32_t id, ymx_channel_info_t* info) {
    TV_ENTER("ymx_channel_get_channel_info_by_id", format("%u", id));
    const ymx_channel_info_t* c = findChannel(t, id);
    // A failed lookup leaves info untouched.
    if (!info || !c) TV_RETURN(1);
    *info = *c;
    TV_RETURN(0);
}

fpi_error ymx_channel_get_muxInfo(uint16_t muxInfoId, ymx_dtv_mux_info_t* mux) {
    TV_ENTER("ymx_channel_get_muxInfo", format("%u", muxInfoId));
    if (!mux) TV_RETURN(1);
    for (const auto& m : t.muxes) {
        if (m.muxInfoId == muxInfoId) {
            *mux = m;
            TV_RETURN(0);
        }
    }
    TV_RETURN(1);
}

fpi_error ymx_channel_get_last_channel(uint16_t* id) {
    TV_ENTER("ymx_channel_get_last_channel", "");
    if (!id) TV_RETURN(1);
    *id = static_cast<uint16_t>(t.last_channel);
    TV_RETURN(0);
}

fpi_error ymx_channel_get_channelId_by_number(uint32_t serviceType, uint16_t number, uint32_t* id) {
    TV_ENTER("ymx_channel_get_channelId_by_number", format("%u,%u", serviceType, number));
    if (!id) TV_RETURN(1);
    for (const auto& c : t.channels) {
        // Type and number must both match, as channels of different service types may share a
        // number.
        if (c.serviceType == serviceType && c.channelNumber == number) {
            *id = c.channelId;
            TV_RETURN(0);
        }
    }
    TV_RETURN(1);
}

fpi_error ymx_channel_get_channel_count_by_mask(uint32_t mask, uint32_t* count) {
    TV_ENTER("ymx_channel_get_channel_count_by_mask", format("0x%x", mask));
    if (!count) TV_RETURN(1);
    uint32_t n = 0;
    // One common bit is enough: a channelMask of 0x6 counts for mask 0x2. A mask of 0 counts
    // nothing.
    for (const auto& c : t.channels) n += (c.channelMask & mask) ? 1 : 0;
    *count = n;
    TV_RETURN(0);
}

fpi_error ymx_channel_get_current_channelId_by_servicetype(uint32_t serviceType, uint32_t* id) {
    TV_ENTER("ymx_channel_get_current_channelId_by_servicetype", format("0x%x", serviceType));
    if (!id) TV_RETURN(1);
    const ymx_channel_info_t* c = findChannel(t, static_cast<uint32_t>(t.current_channel));
    // With 0xFFFFFFFF the current id is returned even if no such channel was added. With any other
    // type, the current channel must be in the list and have that type.
    if (serviceType != 0xFFFFFFFFu && (!c || c->serviceType != serviceType)) TV_RETURN(1);
    *id = static_cast<uint32_t>(t.current_channel);
    TV_RETURN(0);
}

fpi_error ymx_channel_play(uint32_t id) {
    TV_ENTER("ymx_channel_play", format("%u", id));
    // An unknown id fails before either field changes. From channel 5, playing 7 leaves current 7
    // and last 5; playing 7 again makes both 7.
    if (!findChannel(t, id)) TV_RETURN(1);
    t.last_channel = t.current_channel;
    t.current_channel = id;
    TV_RETURN(0);
}

fpi_error ymx_channel_get_channellist_by_mask(uint32_t mask, ymx_channel_info_t* list, uint32_t* count) {
    // count is read on the way in for the journal, so it must hold the list's capacity before the
    // call.
    TV_ENTER("ymx_channel_get_channellist_by_mask", format("0x%x,%u", mask, count ? *count : 0u));
    if (!list || !count) TV_RETURN(1);
    const uint32_t cap = *count;
    uint32_t n = 0;
    for (const auto& c : t.channels) {
        // Stops at the caller's capacity: with three matching channels and a count of 2, two rows
        // are written and count stays 2. The result does not tell that more exist.
        if (n >= cap) break;
        if (c.channelMask & mask) list[n++] = c;
    }
    *count = n;
    TV_RETURN(0);
}

fpi_error ymx_channel_play_get_current_stream_info(EN_YMX_DTV_PLAY_ID play, EN_YMX_DTV_PLAY_TYPE type,
                                                   ymx_channel_stream_info* info) {
    TV_ENTER("ymx_channel_play_get_current_stream_info", format("%d,%d", play, type));
    if (!info) TV_RETURN(1);
    // With audio_stream set to 0 only the query for the current audio fails; the other types still
    // answer.
    if (type == EN_YMX_DTV_PLAY_TYPE_CURRENT_AUDIO && !t.audio_stream) TV_RETURN(1);
    std::memset(info, 0, sizeof(*info));
    // The pid is made from the type, so different types get different pids. The play id goes into
    // the journal and has no other effect.
    info->pid = 0x100 + static_cast<uint32_t>(type);
    info->streamType = static_cast<uint32_t>(type);
    TV_RETURN(0);
}

fpi_error ymx_channel_play_get_srceen_mode_info(EN_YMX_DTV_SS_MODE* mode) {
    TV_ENTER("ymx_channel_play_get_srceen_mode_info", "");
    if (!mode) TV_RETURN(1);
    *mode = static_cast<EN_YMX_DTV_SS_MODE>(t.screen_mode);
    TV_RETURN(0);
}

fpi_error ymx_source_get_input(EN_SOURCE_TYPE which, EN_API_SOURCE_INPUT* input) {
    TV_ENTER("ymx_source_get_input", format("%d", which));
    if (!input) TV_RETURN(1);
    *input = static_cast<EN_API_SOURCE_INPUT>(t.input);
    TV_RETURN(0);
}

fpi_error ymx_dtv_scan_get_status(EN_SCAN_STATUS* status) {
    TV_ENTER("ymx_dtv_scan_get_status", "");
    if (!status) TV_RETURN(1);
    *status = static_cast<EN_SCAN_STATUS>(t.scan);
    TV_RETURN(0);
}

fpi_error ymx_pvr_play_get_current_motion(EN_PVR_MOTION* motion) {
    TV_ENTER("ymx_pvr_play_get_current_motion", "");
    // A negative pvr_motion, the start value, makes the call fail.
    if (!motion || t.pvr_motion < 0) TV_RETURN(1);
    *motion = static_cast<EN_PVR_MOTION>(t.pvr_motion);
    TV_RETURN(0);
}

fpi_error ymx_zoom_get_small_window_state(fpi_bool* shown) {
    TV_ENTER("ymx_zoom_get_small_window_state", "");
    if (!shown) TV_RETURN(1);
    *shown = t.small_window ? 1 : 0;
    TV_RETURN(0);
}

fpi_error ymx_system_is_hw_suport_ginga(fpi_bool* is_support) {
    TV_ENTER("ymx_system_is_hw_suport_ginga", "");
    if (!is_support) TV_RETURN(1);
    *is_support = t.hw_support ? 1 : 0;
    TV_RETURN(0);
}

fpi_error ymx_audio_get_balance(EN_YMX_AUDIO_DEVICE_TYPE device, int16_t* value) {
    TV_ENTER("ymx_audio_get_balance", format("%d", device));
    if (!value) TV_RETURN(1);
    *value = t.balance;
    TV_RETURN(0);
}

fpi_error ymx_audio_get_value(EN_YMX_AUDIO_VALUE_TYPE type, int16_t* value) {
    TV_ENTER("ymx_audio_get_value", format("%d", type));
    if (!value) TV_RETURN(1);
    *value = t.values[type];
    TV_RETURN(0);
}

fpi_error ymx_audio_get_volume_ex(EN_YMX_AUDIO_DEVICE_TYPE device, EN_YMX_AUDIO_INPUT_TYPE input, int16_t* value) {
    TV_ENTER("ymx_audio_get_volume_ex", format("%d,%d", device, input));
    if (!value) TV_RETURN(1);
    *value = t.volume[device];
    TV_RETURN(0);
}

fpi_error ymx_audio_set_volume_ex(EN_YMX_AUDIO_DEVICE_TYPE device, EN_YMX_AUDIO_INPUT_TYPE input, int16_t value,
                                  EN_ACT_CTRL act) {
    TV_ENTER("ymx_audio_set_volume_ex", format("%d,%d,%d,%d", device, input, value, act));
    // The value is stored as given, without a range check; act is journalled and changes nothing.
    t.volume[device] = value;
    TV_RETURN(0);
}

fpi_error ymx_audio_set_balance(EN_YMX_AUDIO_DEVICE_TYPE device, int16_t value, EN_ACT_CTRL act) {
    TV_ENTER("ymx_audio_set_balance", format("%d,%d,%d", device, value, act));
    t.balance = value;
    TV_RETURN(0);
}

fpi_error ymx_audio_set_value(EN_YMX_AUDIO_VALUE_TYPE type, int16_t value, EN_ACT_CTRL act) {
    TV_ENTER("ymx_audio_set_value", format("%d,%d,%d", type, value, act));
    t.values[type] = value;
    TV_RETURN(0);
}

}  // extern "C"
