// The HDCP 2 suite. The library's results are printed; a computed value that
// differs from its expected one prints "match NG" and fails the test.
#pragma once

// The receiver key file the suite writes and the transmitter key file it reads.
extern const char* Rx_file_path;
extern const char* Tx_file_path;

int Hdcp2Test_Init(char* scratch);
int Hdcp2Test_SaveRxKey(char* scratch);
int Hdcp2Test_ReadTxKey(char* scratch);
int Hdcp2Test_ReadRxKey(char* scratch);
int Hdcp2Test_AuthWithNoStoredKm(char* scratch);
int Hdcp2Test_AuthWithStoredKm(char* scratch);
int Hdcp2Test_SHAapi(char* scratch);
int Hdcp2Test_GetHdcpStatus(char* scratch);
int Hdcp2Test_OpteeKey(char* scratch);

// Prints each byte as "%x " and a line end.
void spu_print(const unsigned char* data, unsigned length);
