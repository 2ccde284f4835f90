// Board OS detection, the suite's directory paths, its one-value settings
// files (each with a getter that loads on first use and a setter that writes
// memory and file together), the content source and player prefix, the test
// time stamp and the software version text.
#pragma once

#include <string>

#include "CM_DataModel.h"

BOARD_OS Get_Board_OS_System();
int CM_Playback_Init();

// Test time stamp "MMDD_hhmmss"; "-" when none.
int Set_Test_Timestamp();
std::string Get_Test_Timestamp();
bool CM_Is_Valid_Timestamp(const std::string& stamp);

int Set_Auto_Send_DumpData(int value);
int Get_Auto_Send_DumpData();
int Set_Report_Send_To(SEND_REPORT_TO_TYPE value);
int Get_Report_Send_To();
int Set_FreeRun_Mode(int value);
int Get_FreeRun_Mode();
int Set_SendPassReport(int value);
int Get_SendPassReport();
int Set_Customized_TestCase_List(const std::string& list);
std::string Get_Customized_TestCase_List();
int Set_Current_TestCase(TEST_CASE_TYPE number);

int Set_USB_HTTP_Mode(USB_HTTP_MODE_TYPE mode);
int Get_USB_HTTP_Mode();
// 0; -1 when the stick cannot be mounted (USB) or the content could not be
// copied whole to the board's storage (EMMC: nothing is left of the copy).
int Init_Content_Path(int mode);
// The player prefix for content files under the home directory `home`.
std::string CM_File_Player_Prefix(const std::string& home);
// The USB content directory: <U> + "/cross_module_content_v1/".
std::string CM_Usb_Content_Home();

// Settings of the board's services, each one word in a file of the home's
// config directory, read at every call; a missing or empty file, or a word of
// another form, gives today's value. The content server's host (and port),
// "content_server.cfg" (default "cross-module-content"), makes the base
// address "http://" + host + "/cross_module_content_v1/". The Tervix
// key-input service name, "keyinput_service.cfg" (default "keyinput").
std::string CM_Content_Server_Base();
std::string CM_Key_Input_Service();

// TFTP server address: "-" (none) or a dotted-decimal IPv4 address.
std::string Get_TFTP_IP();
std::string Set_TFTP_IP_by_User();
// The address as stored, never asking the operator (automatic runs): the
// loaded value, else a valid address from its file, else "-" without
// remembering it, so that a later Get_TFTP_IP still asks.
std::string CM_Stored_TFTP_IP();
bool CM_Is_Valid_TFTP_IP(const std::string& text);

// The user-added case (one at a time). Names and content file names are
// single path components (no "/", no blank, not "." or ".."): they become
// parts of paths and shell words.
int Set_User_Add_TestCase(const std::string& content, int hdr, const std::string& name);
int Get_User_Add_TestCase();
bool CM_Is_Valid_Case_Word(const std::string& word);

std::string Get_SW_Version();
