// The HDCP 2 unit tests. Each prints one "<probe> result : %d" line per
// invalid argument and a "normal result : %d" line; all pass.
#pragma once

// The definitions leave the parameter unnamed, so no test reads it and callers may pass null, as
// the unit tests do.
int UTHdcp2Test_Init(char* scratch);
int UTHdcp2Test_WriteKeySet(char* scratch);
// Prints only its banner, as do SetEncHdcp2Key, Generate_Km, HMAC_SHA25, get_hdcp_status,
// Encrypto_Key and Decrypto_Key.
int UTHdcp2Test_GetEncHdcp2Key(char* scratch);
int UTHdcp2Test_SetEncHdcp2Key(char* scratch);
int UTHdcp2Test_GetCertInfo(char* scratch);
int UTHdcp2Test_GetCertInfo2(char* scratch);
int UTHdcp2Test_Decrypt_RSAES_OAEP(char* scratch);
int UTHdcp2Test_Kd_Key_Derivation(char* scratch);
int UTHdcp2Test_Compute_H_Prime(char* scratch);
int UTHdcp2Test_Compute_L_Prime(char* scratch);
int UTHdcp2Test_Compute_Kh(char* scratch);
int UTHdcp2Test_Encrypt_Km_using_Kh(char* scratch);
int UTHdcp2Test_Decrypt_Km_using_Kh(char* scratch);
int UTHdcp2Test_Decrypt_EKs(char* scratch);
int UTHdcp2Test_XOR_Ks_with_LC128(char* scratch);
// Works on the block that Data_Encrypt last wrote; without an earlier encrypt run its input is all
// zeros.
int UTHdcp2Test_Data_Decrypt(char* scratch);
int UTHdcp2Test_SHA256(char* scratch);
int UTHdcp2Test_AES_CTR(char* scratch);
// Overwrites that shared block, so it changes what later Data_Decrypt runs work on.
int UTHdcp2Test_Data_Encrypt(char* scratch);
int UTHdcp2Test_Generate_Km(char* scratch);
int UTHdcp2Test_Generate_Ks(char* scratch);
int UTHdcp2Test_GetRootPublicKey(char* scratch);
// Its normal code depends on whether Write_StoredKm has already stored a key.
int UTHdcp2Test_Select_StoredKm(char* scratch);
int UTHdcp2Test_Write_StoredKm(char* scratch);
int UTHdcp2Test_HMAC_SHA25(char* scratch);
int UTHdcp2Test_SHA1(char* scratch);
int UTHdcp2Test_GetProtectedDecryptionKey(char* scratch);
int UTHdcp2Test_SetProtectedDecryptionKey(char* scratch);
int UTHdcp2Test_Compute_M_Prime(char* scratch);
int UTHdcp2Test_Compute_V_Prime(char* scratch);
int UTHdcp2Test_get_hdcp_status(char* scratch);
int UTHdcp2Test_Encrypto_Key(char* scratch);
int UTHdcp2Test_Decrypto_Key(char* scratch);
