// Records and value types exchanged with the HAL library libqvd_q5mhal.so.
//
// Every record that the console hands to the library, or that the library
// fills, is laid out here with fixed-width fields; the static_asserts below
// pin sizes and offsets on both targets (x86-64 host, 32-bit ARM). Records
// that carry a real pointer stay inside the process: their pointer-sized
// members are asserted per ABI.
#ifndef Q5MHAL_Q5M_HAL_TYPES_H
#define Q5MHAL_Q5M_HAL_TYPES_H

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- scaler (VSC)

// Windows: 0 main, 1 sub. The console passes the number as entered.
enum : int32_t { Q5M_VIDEO_WID_0 = 0, Q5M_VIDEO_WID_1 = 1 };
// Scaler input types.
enum : int32_t {
  Q5M_VSC_INPUTSRC_AVD = 0,
  Q5M_VSC_INPUTSRC_ADC = 1,
  Q5M_VSC_INPUTSRC_HDMI = 2,
  Q5M_VSC_INPUTSRC_VDEC = 3,
  Q5M_VSC_INPUTSRC_JPEG = 4,
  Q5M_VSC_INPUTSRC_VBY1 = 6
};
// Scaler output modes.
enum : int32_t {
  Q5M_VSC_OUTPUT_DISPLAY_MODE = 0,
  VSC_OUTPUT_VENC_MODE = 1,
  VSC_OUTPUT_MEMORY_MODE = 2,
  VSC_OUTPUT_AVE_MODE = 3
};
// Blank colours.
enum : int32_t {
  Q5M_VIDEO_DDI_WIN_COLOR_BLACK = 0,
  Q5M_VIDEO_DDI_WIN_COLOR_BLUE = 1,
  Q5M_VIDEO_DDI_WIN_COLOR_GRAY = 2
};
// Capture places.
enum : int32_t { Q5M_VIDEO_DDI_SCALER_OUTPUT = 0, Q5M_VIDEO_DDI_DISPLAY_OUTPUT = 1 };

// Source information, passed by value in two 32-bit words.
struct Q5M_HAL_VSC_SOURCE_INFO_T {
  uint32_t type;          // Q5M_VSC_INPUTSRC_*
  uint8_t attr;           // low byte of the second word
  uint8_t resourceIndex;  // next byte
  uint16_t spare;
};
static_assert(sizeof(Q5M_HAL_VSC_SOURCE_INFO_T) == 8, "source info");
static_assert(offsetof(Q5M_HAL_VSC_SOURCE_INFO_T, attr) == 4, "source info attr");
static_assert(offsetof(Q5M_HAL_VSC_SOURCE_INFO_T, resourceIndex) == 5, "source info index");

// Video rectangle, passed by value: x, y in the first word, w, h in the second.
struct Q5M_HAL_VIDEO_RECT_T {
  uint16_t x;
  uint16_t y;
  uint16_t w;
  uint16_t h;
};
static_assert(sizeof(Q5M_HAL_VIDEO_RECT_T) == 8, "video rect");
static_assert(offsetof(Q5M_HAL_VIDEO_RECT_T, w) == 4, "video rect w");

// One frame-buffer pixel: Cb, Y, Cr, 16 bits each.
struct Q5M_HAL_VSC_PIXEL_T {
  uint16_t cb;
  uint16_t y;
  uint16_t cr;
};
static_assert(sizeof(Q5M_HAL_VSC_PIXEL_T) == 6, "pixel");
static_assert(offsetof(Q5M_HAL_VSC_PIXEL_T, cr) == 4, "pixel cr");
// A frame buffer read or written in one call holds at most this many pixels.
constexpr uint32_t Q5M_HAL_VSC_FRAME_MAX_W = 720;
constexpr uint32_t Q5M_HAL_VSC_FRAME_MAX_H = 576;
// A captured frame: 960 x 540, 3 bytes a pixel.
constexpr uint32_t Q5M_HAL_VSC_CAPTURE_BYTES = 960u * 540u * 3u;

// Capture request; stays in the process (holds pointers). The library writes
// at most Q5M_HAL_VSC_CAPTURE_BYTES through pData and sets *pu16Done to 1.
struct Q5M_HAL_VSC_CAPTURE_INFO_T {
  uint32_t width;
  uint32_t height;
  uint32_t format;
  uint32_t size;
  uint8_t* pData;
  uint16_t* pu16Done;
};
static_assert(offsetof(Q5M_HAL_VSC_CAPTURE_INFO_T, pData) == 16, "capture pData");
static_assert(sizeof(Q5M_HAL_VSC_CAPTURE_INFO_T) == 16 + 2 * sizeof(void*), "capture info");

// ------------------------------------------------------------ HDMI receiver

constexpr uint32_t Q5M_HAL_VFE_HDMI_EDID_BYTES = 256;      // base block + one extension
constexpr uint32_t Q5M_HAL_VFE_HDMI_HDCP1_KEY_BYTES = 328; // KSV field (8) + 40 keys of 8
constexpr uint32_t Q5M_HAL_VFE_HDMI_KSV_BYTES = 5;
constexpr uint32_t Q5M_HAL_VFE_HDMI_PORT_COUNT = 4;

// HDMI timing information, filled by Q5M_NHAL_VFE_HDMI_GetPortTimingInfo.
struct Q5M_HAL_VFE_HDMI_TIMING_INFO_T {
  uint32_t format;
  uint16_t hFreq;
  uint16_t vFreq;
  uint16_t hTotal;
  uint16_t vTotal;
  uint16_t hPorch;
  uint16_t vPorch;
  uint16_t active_x;
  uint16_t active_y;
  uint16_t active_w;
  uint16_t active_h;
  uint16_t scanType;
  uint8_t mode;
  uint8_t DolbyHDR;
  uint32_t full_3d_timing;
  uint32_t video_LR_order;
  uint32_t reserved;  // not interpreted by the console
};
static_assert(sizeof(Q5M_HAL_VFE_HDMI_TIMING_INFO_T) == 40, "HDMI timing");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_TIMING_INFO_T, hFreq) == 4, "timing hFreq");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_TIMING_INFO_T, active_x) == 16, "timing active x");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_TIMING_INFO_T, active_w) == 20, "timing active w");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_TIMING_INFO_T, active_h) == 22, "timing active h");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_TIMING_INFO_T, scanType) == 24, "timing scanType");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_TIMING_INFO_T, mode) == 26, "timing mode");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_TIMING_INFO_T, DolbyHDR) == 27, "timing DolbyHDR");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_TIMING_INFO_T, full_3d_timing) == 28, "timing 3d");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_TIMING_INFO_T, video_LR_order) == 32, "timing LR");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_TIMING_INFO_T, reserved) == 36, "timing last word");

// V-by-One timing: the HDMI fields up to scanType, 28 bytes.
struct Q5M_HAL_VFE_VBY1RX_TIMING_INFO_T {
  uint32_t format;
  uint16_t hFreq;
  uint16_t vFreq;
  uint16_t hTotal;
  uint16_t vTotal;
  uint16_t hPorch;
  uint16_t vPorch;
  uint16_t active_x;
  uint16_t active_y;
  uint16_t active_w;
  uint16_t active_h;
  uint16_t scanType;
  uint16_t reserved;
};
static_assert(sizeof(Q5M_HAL_VFE_VBY1RX_TIMING_INFO_T) == 28, "V-by-One timing");
static_assert(offsetof(Q5M_HAL_VFE_VBY1RX_TIMING_INFO_T, active_w) == 20, "vby1 active w");
static_assert(offsetof(Q5M_HAL_VFE_VBY1RX_TIMING_INFO_T, scanType) == 24, "vby1 scanType");

// InfoFrame status: 2 means the frame was received.
constexpr uint32_t Q5M_HAL_VFE_HDMI_INFOFRAME_RECEIVED = 2;

struct Q5M_HAL_VFE_HDMI_AVI_INFO_T {
  uint32_t status;
  uint32_t eHDMIMode;
  uint32_t ePixelEncoding;
  uint32_t eColorimetry;
  uint32_t eAspectRatio;
  uint32_t eScanInfo;
  uint32_t eQuantRange;
  uint8_t VideoIdCode;
  uint8_t PixelRepeat;
  uint8_t ContentType;
  uint8_t reserved;
  uint8_t raw[32];
};
static_assert(sizeof(Q5M_HAL_VFE_HDMI_AVI_INFO_T) == 64, "AVI");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_AVI_INFO_T, VideoIdCode) == 28, "AVI VIC");

struct Q5M_HAL_VFE_HDMI_SPD_INFO_T {
  uint32_t status;
  char VendorName[9];           // 8 characters and the terminator
  char ProductDescription[17];  // 16 characters and the terminator
  uint8_t SourceDeviceInfo;
  uint8_t reserved[9];
};
static_assert(sizeof(Q5M_HAL_VFE_HDMI_SPD_INFO_T) == 40, "SPD");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_SPD_INFO_T, ProductDescription) == 13, "SPD product");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_SPD_INFO_T, SourceDeviceInfo) == 30, "SPD source");

struct Q5M_HAL_VFE_HDMI_VSI_INFO_T {
  uint32_t status;
  uint32_t eVideoFormat;
  uint32_t e3DStructure;
  uint32_t e3DExtData;
  uint8_t IEEE_OUI[3];
  uint8_t length;
  uint8_t payload[100];
};
static_assert(sizeof(Q5M_HAL_VFE_HDMI_VSI_INFO_T) == 120, "VSI");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_VSI_INFO_T, IEEE_OUI) == 16, "VSI OUI");

struct Q5M_HAL_VFE_HDMI_DRM_INFO_T {
  uint8_t nVersion;
  uint8_t nLength;
  uint8_t reserved[2];
  uint32_t eEOTFtype;
  uint32_t eMeta_Desc;
  uint16_t display_primaries[6];
  uint16_t white_point[2];
  uint16_t max_display_mastering_luminance;
  uint16_t min_display_mastering_luminance;
  uint16_t maximum_content_light_level;
  uint16_t maximum_frame_average_light_level;
};
static_assert(sizeof(Q5M_HAL_VFE_HDMI_DRM_INFO_T) == 36, "DRM");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_DRM_INFO_T, eEOTFtype) == 4, "DRM EOTF");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_DRM_INFO_T, display_primaries) == 12, "DRM primaries");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_DRM_INFO_T, white_point) == 24, "DRM white point");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_DRM_INFO_T, maximum_frame_average_light_level) == 34,
              "DRM FALL");

// All InfoFrames of a port at once, 260 bytes.
struct Q5M_HAL_VFE_HDMI_PACKET_INFO_T {
  Q5M_HAL_VFE_HDMI_AVI_INFO_T stAVI;
  Q5M_HAL_VFE_HDMI_SPD_INFO_T stSPD;
  Q5M_HAL_VFE_HDMI_VSI_INFO_T stVSI;
  Q5M_HAL_VFE_HDMI_DRM_INFO_T stDRM;
};
static_assert(sizeof(Q5M_HAL_VFE_HDMI_PACKET_INFO_T) == 260, "packet");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_PACKET_INFO_T, stSPD) == 64, "packet SPD");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_PACKET_INFO_T, stVSI) == 104, "packet VSI");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_PACKET_INFO_T, stDRM) == 224, "packet DRM");

// Several vendor-specific InfoFrames: a count and up to 8 entries of 31 bytes.
struct Q5M_HAL_VFE_HDMI_VSIF_T {
  uint8_t tag;
  uint8_t version;
  uint8_t length;
  uint8_t checksum;
  uint8_t OUI[3];  // lowest byte first
  uint8_t payload[24];
};
static_assert(sizeof(Q5M_HAL_VFE_HDMI_VSIF_T) == 31, "VSIF entry");
constexpr uint32_t Q5M_HAL_VFE_HDMI_MAX_VSIF = 8;
struct Q5M_HAL_VFE_HDMI_MULTIPLE_VSI_T {
  uint8_t numberOfVSI;
  Q5M_HAL_VFE_HDMI_VSIF_T vsif[Q5M_HAL_VFE_HDMI_MAX_VSIF];
};
static_assert(sizeof(Q5M_HAL_VFE_HDMI_MULTIPLE_VSI_T) == 249, "multiple VSI");
static_assert(offsetof(Q5M_HAL_VFE_HDMI_MULTIPLE_VSI_T, vsif) == 1, "multiple VSI entries");

struct Q5M_HAL_VFE_HDMI_SCDC_STATUS_T {
  uint32_t type;
  uint32_t tmds_config;
  uint32_t scdc_status;
  uint32_t scdc_update_count;
};
static_assert(sizeof(Q5M_HAL_VFE_HDMI_SCDC_STATUS_T) == 16, "SCDC");

// --------------------------------------------------------- display back end

// Panel record, passed by value to Q5M_NHAL_VBE_DISP_Initialize.
struct Q5M_HAL_VBE_PANEL_INFO_T {
  uint32_t panel_inch;
  uint32_t panel_bl_type;
  uint32_t panel_maker;
  uint32_t led_bar_type;
  uint32_t panelInterface;
  uint32_t reserved0[4];
  uint32_t video_width;
  uint32_t video_height;
  uint32_t osd_width;
  uint32_t osd_height;
  uint32_t lvds_bit_mode;
  uint32_t lvds_type;
  uint32_t reserved1[3];
};
static_assert(sizeof(Q5M_HAL_VBE_PANEL_INFO_T) == 72, "panel record");
static_assert(offsetof(Q5M_HAL_VBE_PANEL_INFO_T, video_width) == 36, "panel video width");
static_assert(offsetof(Q5M_HAL_VBE_PANEL_INFO_T, lvds_type) == 56, "panel lvds type");

// Display format, passed by address to Q5M_NHAL_VBE_DISP_SetDisplayFormat:
// 50 bytes of content, 52 with the record's tail alignment.
struct Q5M_HAL_VBE_DISP_FORMAT_T {
  uint32_t ePanelType;
  uint32_t eColorDepth;
  uint32_t eLVDSSelect;
  uint32_t eLVDSPixel;
  uint32_t panelInterface;
  uint8_t eFRCType;
  uint8_t align0[3];
  uint32_t panelResolution;
  uint8_t ePanelInch;
  uint8_t align1;
  uint16_t horizTypPeriod;
  uint16_t vertTypPeriod60Hz;
  uint8_t vertSyncWidth60Hz;
  uint8_t vertBackPorch60Hz;
  uint8_t horizSyncWidth60Hz;
  uint8_t horizBackPorch60Hz;
  uint16_t vertTypPeriod50Hz;
  uint8_t vertSyncWidth50Hz;
  uint8_t vertBackPorch50Hz;
  uint8_t horizSyncWidth50Hz;
  uint8_t horizBackPorch50Hz;
  uint16_t vertTypPeriod48Hz;
  uint8_t vertSyncWidth48Hz;
  uint8_t vertBackPorch48Hz;
  uint8_t horizSyncWidth48Hz;
  uint8_t horizBackPorch48Hz;
};
constexpr uint32_t Q5M_HAL_VBE_DISP_FORMAT_CONTENT = 50;
static_assert(offsetof(Q5M_HAL_VBE_DISP_FORMAT_T, eFRCType) == 20, "format FRC");
static_assert(offsetof(Q5M_HAL_VBE_DISP_FORMAT_T, panelResolution) == 24, "format resolution");
static_assert(offsetof(Q5M_HAL_VBE_DISP_FORMAT_T, ePanelInch) == 28, "format inch");
static_assert(offsetof(Q5M_HAL_VBE_DISP_FORMAT_T, horizTypPeriod) == 30, "format H period");
static_assert(offsetof(Q5M_HAL_VBE_DISP_FORMAT_T, vertTypPeriod50Hz) == 38, "format 50 Hz");
static_assert(offsetof(Q5M_HAL_VBE_DISP_FORMAT_T, vertTypPeriod48Hz) == 44, "format 48 Hz");
static_assert(offsetof(Q5M_HAL_VBE_DISP_FORMAT_T, horizBackPorch48Hz) + 1 ==
                  Q5M_HAL_VBE_DISP_FORMAT_CONTENT, "format content");
static_assert(sizeof(Q5M_HAL_VBE_DISP_FORMAT_T) == 52, "format record");

// Companion-chip panel configuration; the panel name text starts at byte 96.
struct Q5M_HAL_PANEL_CONFIG_PARAMETER_T {
  uint32_t param[24];
  char sPanelName[64];
};
static_assert(sizeof(Q5M_HAL_PANEL_CONFIG_PARAMETER_T) == 160, "panel config");
static_assert(offsetof(Q5M_HAL_PANEL_CONFIG_PARAMETER_T, sPanelName) == 96, "panel name");

// HDMI output connection callback: connected flag, port number.
typedef void (*Q5M_HAL_HDMITX_CONNECTION_CB)(bool connected, uint32_t port);
// Thermal notifier: the current degree.
typedef void (*Q5M_HAL_THERMAL_CB)(int degree);

// ---------------------------------------------------------- picture quality

// Colour control: nine entries {gain, hue, saturation, luma, spare}.
struct CHIP_COLOR_ENTRY_T {
  uint16_t gain;
  uint8_t hue;
  uint8_t saturation;
  uint8_t luma;
  uint8_t spare;
};
struct CHIP_COLOR_CONTROL_T {
  CHIP_COLOR_ENTRY_T entry[9];
};
static_assert(sizeof(CHIP_COLOR_ENTRY_T) == 6, "colour entry");
static_assert(sizeof(CHIP_COLOR_CONTROL_T) == 54, "colour control");

// Preferred colour: index (0 skin, 1 blue sky, 2 grass), signed value, Wistrane level.
struct ICM_PC_PARAM_T {
  uint8_t index;
  int8_t value;
  uint8_t level;
};
static_assert(sizeof(ICM_PC_PARAM_T) == 3, "preferred colour");

// Colour management: region, saturation, hue, luma (signed), Wistrane level.
struct ICM_CM_PARAM_T {
  uint8_t region;
  int8_t saturation;
  int8_t hue;
  int8_t luma;
  uint8_t level;
};
static_assert(sizeof(ICM_CM_PARAM_T) == 5, "colour management");

// Picture control as the tester sets it and as the library takes it. The
// library reads the four values and the first extension word (20 bytes).
struct Q5M_HAL_VPQ_PICTURE_UI_T {
  int32_t con;
  int32_t bri;
  int32_t color;
  int32_t tint;
};
struct Q5M_HAL_VPQ_PICTURE_CTRL_T {
  int32_t g_con;
  int32_t g_bri;
  int32_t g_color;
  int32_t g_tint;
  uint8_t ext[64];
};
constexpr uint32_t Q5M_HAL_VPQ_PICTURE_CTRL_READ = 20;
static_assert(sizeof(Q5M_HAL_VPQ_PICTURE_UI_T) == 16, "picture UI");
static_assert(sizeof(Q5M_HAL_VPQ_PICTURE_CTRL_T) == 80, "picture control");

// Colour temperature as six bytes.
struct Q5M_HAL_VPQ_COLOR_TEMP_T {
  uint8_t R_Gain;
  uint8_t G_Gain;
  uint8_t B_Gain;
  uint8_t R_Offset;
  uint8_t G_Offset;
  uint8_t B_Offset;
};
static_assert(sizeof(Q5M_HAL_VPQ_COLOR_TEMP_T) == 6, "colour temperature bytes");

// Colour temperature as 32-bit values (record, gain-and-offset reads).
struct Q5M_HAL_VPQ_COLOR_TEMP_EXT_T {
  int32_t redGain;
  int32_t greenGain;
  int32_t blueGain;
  int32_t redOffset;
  int32_t greenOffset;
  int32_t blueOffset;
  int32_t reserved;
};
static_assert(sizeof(Q5M_HAL_VPQ_COLOR_TEMP_EXT_T) == 28, "colour temperature record");

// Sharpness values (seven 16-bit) and the sharpness table.
struct Q5M_HAL_VPQ_SHARPNESS_T {
  uint16_t type;
  uint16_t value;
  uint16_t hValue;
  uint16_t vValue;
  uint16_t edgeEnhance;
  uint16_t superResolution;
  uint16_t inputSource;
};
static_assert(sizeof(Q5M_HAL_VPQ_SHARPNESS_T) == 14, "sharpness values");
constexpr uint32_t Q5M_HAL_VPQ_SHP_TABLE_BYTES = 1088;

// Noise reduction value record.
struct Q5M_HAL_VPQ_NR_T {
  uint16_t level;
  uint16_t inputSource;
};
static_assert(sizeof(Q5M_HAL_VPQ_NR_T) == 4, "noise reduction");

// Histogram: 138 32-bit values.
struct Q5M_HAL_VPQ_HISTO_INFO_T {
  int32_t apl;
  int32_t min;
  int32_t max;
  int32_t peak_low;
  int32_t peak_high;
  int32_t skin_count;
  int32_t sat_status;
  int32_t diff_sum;
  int32_t motion;
  int32_t texture;
  int32_t histo_bin[64];
  int32_t chrm_bin[32];
  int32_t hue_bin[32];
};
static_assert(sizeof(Q5M_HAL_VPQ_HISTO_INFO_T) == 552, "histogram");
static_assert(offsetof(Q5M_HAL_VPQ_HISTO_INFO_T, histo_bin) == 40, "histogram bins");
static_assert(offsetof(Q5M_HAL_VPQ_HISTO_INFO_T, hue_bin) == 424, "histogram hue bins");

// Black level: level, input, a byte that stays 0.
struct Q5M_HAL_VPQ_BLACK_LEVEL_T {
  uint8_t level;
  uint8_t input;
  uint8_t reserved;
};
static_assert(sizeof(Q5M_HAL_VPQ_BLACK_LEVEL_T) == 3, "black level");

// Gamut value {gamut, SD flag, PAL flag} and the 32-byte "other" record.
struct Q5M_HAL_VPQ_GAMUT_T {
  uint8_t gamut;
  uint8_t sd;
  uint8_t pal;
};
static_assert(sizeof(Q5M_HAL_VPQ_GAMUT_T) == 3, "gamut value");
struct Q5M_HAL_VPQ_GAMUT_OTHER_T {
  uint8_t invgamma_enable;
  uint8_t reserved0;
  uint16_t matrix[9];  // 3 x 3, 1024 is unity
  uint32_t b3DLUT_enable;
  uint8_t u3DLUT_index;
  uint8_t reserved1[3];
  uint32_t reserved2;
};
static_assert(sizeof(Q5M_HAL_VPQ_GAMUT_OTHER_T) == 32, "gamut other");
static_assert(offsetof(Q5M_HAL_VPQ_GAMUT_OTHER_T, matrix) == 2, "gamut matrix");
static_assert(offsetof(Q5M_HAL_VPQ_GAMUT_OTHER_T, b3DLUT_enable) == 20, "gamut 3D LUT");
static_assert(offsetof(Q5M_HAL_VPQ_GAMUT_OTHER_T, u3DLUT_index) == 24, "gamut 3D LUT index");
static_assert(offsetof(Q5M_HAL_VPQ_GAMUT_OTHER_T, reserved2) == 28, "gamut last word");

// 3D colour correction {on, mode}.
struct Q5M_HAL_VPQ_3D_COLOR_T {
  uint8_t on;
  uint8_t mode;
};
static_assert(sizeof(Q5M_HAL_VPQ_3D_COLOR_T) == 2, "3D colour correction");

// De-contour record, 28 bytes.
struct Q5M_HAL_VPQ_DECONTOUR_T {
  uint32_t enable;
  uint32_t mode;
  uint8_t table[12];
  uint32_t apply;
  uint32_t reserved;
};
static_assert(sizeof(Q5M_HAL_VPQ_DECONTOUR_T) == 28, "de-contour");
static_assert(offsetof(Q5M_HAL_VPQ_DECONTOUR_T, apply) == 20, "de-contour apply");

// A payload behind a header that carries its own length. The library never
// trusts the length: it reads at most the payload size it knows for the call.
// Stays in the process (holds a pointer).
struct Q5M_HAL_VPQ_PAYLOAD_T {
  uint32_t u32Header;
  uint32_t u32Length;
  uint8_t u8Flag;
  uint8_t reserved[3];
  void* pPayload;
};
static_assert(offsetof(Q5M_HAL_VPQ_PAYLOAD_T, u8Flag) == 8, "payload flag");
static_assert(offsetof(Q5M_HAL_VPQ_PAYLOAD_T, pPayload) == (sizeof(void*) == 8 ? 16 : 12),
              "payload pointer");
constexpr uint32_t Q5M_HAL_VPQ_OD_TABLE_BYTES = 289;
constexpr uint32_t Q5M_HAL_VPQ_LC_PARAM_BYTES = 540;
constexpr uint32_t Q5M_HAL_VPQ_PQMODE_BYTES = 20;
constexpr uint32_t Q5M_HAL_VPQ_HDR_CURVE_BYTES = 4100;

// Gamut look-up table request; stays in the process (holds a pointer).
struct Q5M_HAL_VPQ_GAMUT_LUT_T {
  uint32_t enable;
  uint32_t index;
  uint16_t* pLut;  // 14739 entries
  uint32_t reserved0;
  uint32_t reserved1;
};
constexpr uint32_t Q5M_HAL_VPQ_GAMUT_LUT_ENTRIES = 14739;  // 17 x 17 x 17 x 3
static_assert(offsetof(Q5M_HAL_VPQ_GAMUT_LUT_T, pLut) == 8, "gamut LUT pointer");

// Module switch records {value, flag}.
struct Q5M_HAL_VPQ_MODULE_T {
  uint32_t value;
  uint8_t flag;
  uint8_t reserved[3];
};
static_assert(sizeof(Q5M_HAL_VPQ_MODULE_T) == 8, "module record");

// Local-dimming / WCG configuration, by value: the packed panel word
// {inch, backlight type, bar type, maker} lowest byte first, IC type, panel type.
struct Q5M_HAL_VPQ_LED_CONFIG_T {
  uint32_t panelInfo;
  uint32_t icType;
  uint32_t panelType;
};
static_assert(sizeof(Q5M_HAL_VPQ_LED_CONFIG_T) == 12, "LED config");

// Engineering menu.
struct Q5M_HAL_VPQ_ENGMENU_SIZE_T {
  uint32_t itemsize;
  uint32_t IDsize;
};
struct Q5M_HAL_VPQ_ENGMENU_ITEM_T {
  int32_t item_ID;
  char item_name[20];
};
struct Q5M_HAL_VPQ_ENGMENU_ID_T {
  int32_t item_ID;
  int32_t ID;
  char ID_name[20];
  uint8_t ID_type;
  uint8_t spare[3];
  int32_t range_low;
  int32_t range_high;
  char combobox[100];
};
struct Q5M_HAL_VPQ_ENG_ID_VALUE_T {
  uint32_t ID;
  int32_t value;
};
struct Q5M_HAL_VPQ_ENG_TWOLAYER_ITEM_T {
  int32_t item_ID;
  int32_t parent_ID;
  char item_name[20];
};
struct Q5M_HAL_VPQ_ENG_TWOLAYER_ID_T {
  uint32_t item_ID;
  uint32_t ID;
  uint32_t value;
};
static_assert(sizeof(Q5M_HAL_VPQ_ENGMENU_SIZE_T) == 8, "engineering sizes");
static_assert(sizeof(Q5M_HAL_VPQ_ENGMENU_ITEM_T) == 24, "engineering item");
static_assert(sizeof(Q5M_HAL_VPQ_ENGMENU_ID_T) == 140, "engineering ID");
static_assert(offsetof(Q5M_HAL_VPQ_ENGMENU_ID_T, ID_type) == 28, "engineering ID type");
static_assert(offsetof(Q5M_HAL_VPQ_ENGMENU_ID_T, range_low) == 32, "engineering range");
static_assert(offsetof(Q5M_HAL_VPQ_ENGMENU_ID_T, combobox) == 40, "engineering combobox");
static_assert(sizeof(Q5M_HAL_VPQ_ENG_ID_VALUE_T) == 8, "engineering value");
static_assert(sizeof(Q5M_HAL_VPQ_ENG_TWOLAYER_ITEM_T) == 28, "two-layer item");
static_assert(sizeof(Q5M_HAL_VPQ_ENG_TWOLAYER_ID_T) == 12, "two-layer ID");

// Data access: type, position, three data values.
struct Q5M_HAL_VPQEX_DATA_ACCESS_T {
  int32_t type;
  int32_t x;
  int32_t y;
  int32_t data0;
  int32_t data1;
  int32_t data2;
};
static_assert(sizeof(Q5M_HAL_VPQEX_DATA_ACCESS_T) == 24, "data access");

// Version buffers: 512 bytes; the picture-quality one holds strings at 0
// (version), 64 (customer), 128 (project), 192 (model) and 256 (PCB).
constexpr uint32_t Q5M_HAL_VPQEX_VERINFO_BYTES = 512;
constexpr uint32_t Q5M_HAL_VPQEX_PANEL_PQ_PATH_BYTES = 128;
constexpr uint32_t Q5M_HAL_VPQEX_PANEL_PQ_NAME_BYTES = 64;
constexpr uint32_t Q5M_HAL_VPQEX_UPDATE_NAME_BYTES = 50;

// Colour factory OSD map: eight bytes.
struct Q5M_HAL_VPQ_COLOR_FAC_T {
  uint8_t value[8];
};
static_assert(sizeof(Q5M_HAL_VPQ_COLOR_FAC_T) == 8, "colour factory map");

// HSI colour space: seven groups of three bytes.
struct Q5M_HAL_VPQ_HSI_T {
  uint8_t value[21];
};
static_assert(sizeof(Q5M_HAL_VPQ_HSI_T) == 21, "HSI");

// HDR picture information, pixel information, Dolby version.
struct Q5M_HAL_VPQ_HDR_PIC_INFO_T {
  uint32_t hdrType;
  uint32_t eotf;
  uint32_t maxLuminance;
  uint32_t minLuminance;
  uint32_t maxCLL;
  uint32_t maxFALL;
};
static_assert(sizeof(Q5M_HAL_VPQ_HDR_PIC_INFO_T) == 24, "HDR picture info");
struct Q5M_HAL_VPQEX_PIXEL_INFO_T {
  int32_t x;
  int32_t y;
  int32_t r;
  int32_t g;
  int32_t b;
};
static_assert(sizeof(Q5M_HAL_VPQEX_PIXEL_INFO_T) == 20, "pixel info");
struct Q5M_HAL_VPQ_DOLBY_VERSION_T {
  char version[32];
};
static_assert(sizeof(Q5M_HAL_VPQ_DOLBY_VERSION_T) == 32, "Dolby version");

// Table sizes the library reads.
constexpr uint32_t Q5M_HAL_VPQ_EDGE_TABLE_BYTES = 48;
constexpr uint32_t Q5M_HAL_VPQ_MPEGNR_TABLE_BYTES = 48;
constexpr uint32_t Q5M_HAL_VPQ_SR_TABLE_BYTES = 24;
constexpr uint32_t Q5M_HAL_VPQ_NR_TABLE_BYTES = 304;
constexpr uint32_t Q5M_HAL_VPQ_WISTROLM_LUT_BYTES = 128;
constexpr uint32_t Q5M_HAL_VPQ_COLOR_TABLE_BYTES = 940;
constexpr uint32_t Q5M_HAL_VPQ_CLEAR_WHITE_BYTES = 172;
constexpr uint32_t Q5M_HAL_VPQ_SATURATION_LUT_BYTES = 64;
constexpr uint32_t Q5M_HAL_VPQ_GAMMA_ENTRIES = 1024;
constexpr uint32_t Q5M_HAL_VPQ_BRIGHTNESS_LUT_BYTES = 514;
constexpr uint32_t Q5M_HAL_VPQ_HDR3DLUT_ENTRIES = 41472;
constexpr uint32_t Q5M_HAL_VPQ_LED_DBLUT_BYTES = 9268;
// Where call sites disagree on a table's size (a probe passes a single zeroed
// word), the library reads only what every caller provides.
constexpr uint32_t Q5M_HAL_VPQ_PROBE_WORD_BYTES = 4;

// -------------------------------------------------------------------- HDCP 2

constexpr uint32_t Q5M_HAL_HDCP2_KEYSET_BYTES = 864;
constexpr uint32_t Q5M_HAL_HDCP2_ROOT_PUBLIC_KEY_BYTES = 400;
constexpr uint32_t Q5M_HAL_HDCP2_RECEIVER_ID_BYTES = 5;
constexpr uint32_t Q5M_HAL_HDCP2_PUBLIC_KEY_BYTES = 131;
constexpr uint32_t Q5M_HAL_HDCP2_ROOT_SIGN_BYTES = 384;
constexpr uint32_t Q5M_HAL_HDCP2_STORED_KM_SLOTS = 4;

#endif
