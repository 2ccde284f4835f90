/*
 * Makes the HDCP 2 unit tests available as one menu module. A file-local table pairs each row's
 * texts with the function to run, and the constructor passes the whole table to the base class as
 * the unit-test list. The rows are independent in form but not in effect: some functions work on
 * data or library state that earlier rows leave behind, so the table order shapes the printed
 * codes.
 */
#include "UTHdcp2Module.h"

#include "UTHdcp2TestCase.h"

namespace {
// Number, name and position move together: index 15 holds number 16 and "Test 15". The unit test
// fetches rows by index and compares the names exactly, so inserting or moving a row means
// changing its expectations too. Run from top to bottom, Data_Decrypt at index 15 comes before
// Data_Encrypt at index 18 and therefore decrypts a block that is still zero.
ST_THAL_TEST_CASE_T g_UTHdcp2Cases[] = {
    {1, "UTHdcp2 Test 0", "UTHdcp2Test_Init", UTHdcp2Test_Init, 1},
    {2, "UTHdcp2 Test 1", "UTHdcp2Test_WriteKeySet", UTHdcp2Test_WriteKeySet, 1},
    {3, "UTHdcp2 Test 2", "UTHdcp2Test_GetEncHdcp2Key", UTHdcp2Test_GetEncHdcp2Key, 1},
    {4, "UTHdcp2 Test 3", "UTHdcp2Test_SetEncHdcp2Key", UTHdcp2Test_SetEncHdcp2Key, 1},
    {5, "UTHdcp2 Test 4", "UTHdcp2Test_GetCertInfo", UTHdcp2Test_GetCertInfo, 1},
    {6, "UTHdcp2 Test 5", "UTHdcp2Test_GetCertInfo2", UTHdcp2Test_GetCertInfo2, 1},
    {7, "UTHdcp2 Test 6", "UTHdcp2Test_Decrypt_RSAES_OAEP", UTHdcp2Test_Decrypt_RSAES_OAEP, 1},
    {8, "UTHdcp2 Test 7", "UTHdcp2Test_Kd_Key_Derivation", UTHdcp2Test_Kd_Key_Derivation, 1},
    {9, "UTHdcp2 Test 8", "UTHdcp2Test_Compute_H_Prime", UTHdcp2Test_Compute_H_Prime, 1},
    {10, "UTHdcp2 Test 9", "UTHdcp2Test_Compute_L_Prime", UTHdcp2Test_Compute_L_Prime, 1},
    {11, "UTHdcp2Test 10", "UTHdcp2Test_Compute_Kh", UTHdcp2Test_Compute_Kh, 1},
    {12, "UTHdcp2 Test 11", "UTHdcp2Test_Encrypt_Km_using_Kh", UTHdcp2Test_Encrypt_Km_using_Kh, 1},
    {13, "UTHdcp2 Test 12", "UTHdcp2Test_Decrypt_Km_using_Kh", UTHdcp2Test_Decrypt_Km_using_Kh, 1},
    {14, "UTHdcp2 Test 13", "UTHdcp2Test_Decrypt_EKs", UTHdcp2Test_Decrypt_EKs, 1},
    {15, "UTHdcp2 Test 14", "UTHdcp2Test_XOR_Ks_with_LC128", UTHdcp2Test_XOR_Ks_with_LC128, 1},
    {16, "UTHdcp2 Test 15", "UTHdcp2Test_Data_Decrypt", UTHdcp2Test_Data_Decrypt, 1},
    {17, "UTHdcp2 Test 16", "UTHdcp2Test_SHA256", UTHdcp2Test_SHA256, 1},
    {18, "UTHdcp2 Test 17", "UTHdcp2Test_AES_CTR", UTHdcp2Test_AES_CTR, 1},
    {19, "UTHdcp2 Test 18", "UTHdcp2Test_Data_Encrypt", UTHdcp2Test_Data_Encrypt, 1},
    {20, "UTHdcp2 Test 19", "UTHdcp2Test_Generate_Km", UTHdcp2Test_Generate_Km, 1},
    {21, "UTHdcp2 Test 20", "UTHdcp2Test_Generate_Ks", UTHdcp2Test_Generate_Ks, 1},
    {22, "UTHdcp2 Test 21", "UTHdcp2Test_GetRootPublicKey", UTHdcp2Test_GetRootPublicKey, 1},
    {23, "UTHdcp2 Test 22", "UTHdcp2Test_Select_StoredKm", UTHdcp2Test_Select_StoredKm, 1},
    {24, "UTHdcp2Test 23", "UTHdcp2Test_Write_StoredKm", UTHdcp2Test_Write_StoredKm, 1},
    {25, "UTHdcp2 Test 24", "UTHdcp2Test_HMAC_SHA25", UTHdcp2Test_HMAC_SHA25, 1},
    {26, "UTHdcp2 Test 25", "UTHdcp2Test_SHA1", UTHdcp2Test_SHA1, 1},
    {27, "UTHdcp2 Test 26", "UTHdcp2Test_GetProtectedDecryptionKey", UTHdcp2Test_GetProtectedDecryptionKey, 1},
    {28, "UTHdcp2 Test 27", "UTHdcp2Test_SetProtectedDecryptionKey", UTHdcp2Test_SetProtectedDecryptionKey, 1},
    {29, "UTHdcp2 Test 28", "UTHdcp2Test_Compute_M_Prime", UTHdcp2Test_Compute_M_Prime, 1},
    {30, "UTHdcp2 Test 29", "UTHdcp2Test_Compute_V_Prime", UTHdcp2Test_Compute_V_Prime, 1},
    {31, "UTHdcp2 Test 30", "UTHdcp2Test_get_hdcp_status", UTHdcp2Test_get_hdcp_status, 1},
    {32, "UTHdcp2 Test 31", "UTHdcp2Test_Encrypto_key", UTHdcp2Test_Encrypto_Key, 1},
    {33, "UTHdcp2 Test 32", "UTHdcp2Test_Decrypto_key", UTHdcp2Test_Decrypto_Key, 1},
};
}  // namespace

UTHdcp2Module* UTHdcp2Module::GetInstance() {
    // A function-local static is initialised once, even if several threads make the first call
    // together.
    static UTHdcp2Module* instance = new UTHdcp2Module();
    return instance;
}

UTHdcp2Module::UTHdcp2Module() {
    SetTexts(EN_HVQP_LIST_UNIT_TEST, "UTHdcp2 Function Test", "for example ****");
    m_ModuleId = EN_HVQP_MODULE_UT_HDCP2;
    // Dividing by the size of one element turns bytes into rows, 33 here, so index 32 is the last
    // valid one.
    FillList(EN_HVQP_LIST_UNIT_TEST, g_UTHdcp2Cases, sizeof g_UTHdcp2Cases / sizeof g_UTHdcp2Cases[0]);
}
