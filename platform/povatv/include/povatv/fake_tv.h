// Control of the stand-in's fake television, for tests and the control
// socket: its state, injected results, the journal of platform calls, the
// platform messages, the test console and the captured log.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "povatv/ymx_tv.h"

namespace povatv_fake {

// Back to the start state: properties, TV state, injected results, journal
// and log cleared. Message subscribers and console commands stay.
void reset();

// --- TV state (one value per key; unknown key: false) ---
// Keys: init_polls (polls until the platform reports ready, default 0),
// country, language, input, scan, pvr_motion (-1: no recording playing,
// the default), small_window, screen_mode, audio_stream (1 playing, the
// default), hw_support, current_channel, last_channel, property_no_text
// (1: ymx_property_get gives null).
bool setValue(const std::string& key, int64_t value);
int64_t getValue(const std::string& key);
void addChannel(const ymx_channel_info_t& row);
void addMux(const ymx_dtv_mux_info_t& row);
int16_t audioVolume(EN_YMX_AUDIO_DEVICE_TYPE device);
void setAudioVolume(EN_YMX_AUDIO_DEVICE_TYPE device, int16_t value);
int16_t audioBalance();
void setAudioBalance(int16_t v);
int16_t audioValue(EN_YMX_AUDIO_VALUE_TYPE type);
void setAudioValue(EN_YMX_AUDIO_VALUE_TYPE type, int16_t v);

// Properties are kept in memory; with a file set (or POVATV_PROPERTY_FILE
// at first use) they are loaded from it and written back on every set, as
// lines "name=value".
void setPropertyFile(const std::string& path);

// --- injected results ---
// The next `times` calls (-1: every call) of the named entry point return
// result without doing anything. A name with its arguments as the journal
// writes them, "ymx_audio_get_volume_ex(4,0)", fails only those calls (and
// goes before a failure of the plain name).
void failCall(const std::string& name, int32_t result, int times = -1);
void clearFailures();

// --- journal: one line per platform call, "name(arguments) = result" ---
std::vector<std::string> journal();
void clearJournal();
// Lines that begin with prefix.
std::vector<std::string> journalMatching(const std::string& prefix);

// --- platform messages ---
// False, nothing queued, when the message thread cannot start (logged on
// standard error; tried again with the next message).
bool injectMessage(int32_t msg, int32_t data1, int32_t data2);
// Waits (bounded) until every injected message has been delivered.
bool waitMessagesDelivered(int timeoutMs);
int messageSubscriberCount();

// --- test console ---
struct ConsoleCommand {
    std::string command, functionName, help, format;
    void* function;
};
std::vector<ConsoleCommand> consoleCommands();
// Runs one typed line ("command arg ...") on the console thread and waits
// (bounded) for it: 0 done, -1 unknown command, -2 arguments not of the
// command's format, -3 not finished in time, -4 no console thread could
// start (logged on standard error; tried again with the next line).
int runConsole(const std::string& line, int timeoutMs = 5000);

// --- log capture ---
enum LogSink { kConsoleLog = 0, kFileLog = 1, kPlainLog = 2 };
struct LogRecord {
    LogSink sink;
    std::string tag;  // ymx_log_printfs tag or ymx_log_printf source
    int cmd;
    int level;
    std::string text;
};
std::vector<LogRecord> logRecords();
void clearLog();
// A module's switches: a message passes when its level is at least the
// threshold (0 passes everything, the default; a large value silences).
void setLogThresholds(int module, int consoleThreshold, int fileThreshold);

// --- control socket ---
// Starts the line-oriented control socket at path (pbinder_start does this
// when POVATV_CONTROL_SOCKET is set). False when it cannot listen there.
bool startControlSocket(const std::string& path);

}  // namespace povatv_fake
