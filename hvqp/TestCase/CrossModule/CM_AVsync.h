// The AV-sync case: fetchers that turn the video-output, scaler and audio
// dumps into sample lists, and the analysis that measures, for every marker
// picture, how far picture and beep lie apart.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "CM_DataModel.h"
#include "CM_VoScaler.h"

// ---- Fetchers (a missing dump gives an empty list) ---------------------------
// Each reads its dump through the dump's row reader, says how the list ended
// (at the clean end of the dump, at the first row it could not read, with
// samples past the bound) and keeps that with the list.

AV_Sync_Info Fetch_AVsync_Info_VO(const std::string& dumpPath);
AV_Sync_Info Fetch_AVsync_Info_Scaler(const std::string& dumpPath);
AV_Sync_Info Fetch_AVsync_Info_Audio(const std::string& dumpPath);
// Reads the scaler table named by the setting's golden path into `info`.
int Api_scaler_info_fetch_avsync_data(const _SCALER_INFO_COMPARE_SETTING& setting, AV_Sync_Info& info);

// ---- Analysis --------------------------------------------------------------------

// Audio search window on each side of a marker's scaler time (ticks).
constexpr uint32_t kAVsyncWindow = 45000;

// Writes the AV-sync table to s; 1 when a marker is out of tolerance or could
// not be measured (no data), else 0. Null lists count as empty. The lists are
// judged only when each was read whole and they cover one another (the video
// output and the scaler the same frames, by position from their ends, within
// CM_COVERAGE_SLACK samples: a list's end is found in the other among the
// runs of its frame number nearest in 90k time, each the other's nearest in
// turn, so a number shown again after a restart never stands for it (a run
// is one picture on samples in a row: the same frame number, pts and CRCs;
// a numbering that starts again shows a new picture, whatever its numbers); the
// sound and the scaler the same time, their
// ends, the sound's where its last period is heard, within kAVsyncWindow of
// each other; the scaler's markers every marker picture of the video
// output, each among the samples a scaler marker is measured on); otherwise
// a line says which is "not read whole", no marker is measured and the
// result is 1. A scaler marker's frame is looked up at the video output
// nearest the marker's time, so a frame numbering that starts again finds
// the picture the scaler shows. Times are compared in 32-bit wrap-around
// arithmetic.
int Print_AVsync_Anayze_Result(AV_Sync_Info* vo, AV_Sync_Info* scaler, AV_Sync_Info* audio, std::ostream& s);
// Index of the first beep sample within +-w ticks of t, in wrap-around
// arithmetic (the search starts at sample 100); 0 when there is none.
int AVsync_Find_Audio_Frame_By_Time(uint32_t t, uint32_t w, AV_Sync_Info* audio);
