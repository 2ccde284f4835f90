/*
 * Runs the HDCP 2 receiver calls on fixed inputs and compares what they compute with expected
 * vectors. Verdicts come from Match alone: library return codes are printed but do not fail a
 * test. Both authentication tests write the key set through AuthStart, obtain km in their own way,
 * then share AuthTail and AuthEnd, passing one ok flag along. The session state stays inside the
 * library between calls, so the order of the steps matters.
 */
#include "Hdcp2TestCase.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "HvqpBanner.h"
#include "HvqpOs.h"
#include "q5mhal/q5m_hal.h"

namespace {
#include "Hdcp2Vectors.inc"

const uint8_t kCounter[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                              0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10};

void Wait() { hvqp::os::Sleep(1); }

// One comparison line; false on a mismatch.
bool Match(const char* subject, const void* got, const void* want, size_t n) {
    bool same = memcmp(got, want, n) == 0;
    printf("%s %s\n", subject, same ? "match OK" : "match NG");
    return same;
}

// Shows a return code without judging it; a test that only calls this returns 0 even when the
// library reports -1.
void Normal(int rc) { printf("normal result : %d\n", rc); }

// The steps both authentication flows share once km is known (steps 4, 5
// and 8 to 14), after the flow's own steps.
bool AuthTail(bool ok) {
    printf("HDCP2_Kd_Key_Derivation result : %d\n", Q5M_NHAL_HDCP2_Kd_Key_Derivation(kRtx, kRrx, 2));
    Wait();
    uint8_t hPrime[32] = {0};
    Q5M_NHAL_HDCP2_Compute_H_Prime(hPrime, 0, kRtx, kCaps, 2);
    // Match stands left of && so that its line is printed even after an earlier mismatch; the
    // other way round, a false ok would skip the comparison.
    ok = Match("H_Prime", hPrime, kExpHPrime, 32) && ok;
    printf("HPrime: ");
    spu_print(hPrime, 32);
    Wait();
    return ok;
}

// Takes the verdict so far and returns it combined with five more comparisons. A step whose code
// is only printed still shows up here: when Decrypt_EKs fails, pOutputbuf and DecryptionKey_pData
// no longer match.
bool AuthEnd(bool ok) {
    uint8_t lPrime[32] = {0};
    Q5M_NHAL_HDCP2_Compute_L_Prime(lPrime, kRn, kRrx, 2);
    ok = Match("pL_prime", lPrime, kExpLPrime, 32) && ok;
    printf("LPrime: ");
    spu_print(lPrime, 32);
    Wait();
    printf("HDCP2_Decrypt_EKs result : %d\n", Q5M_NHAL_HDCP2_Decrypt_EKs(kEdkeyKs, kRtx, kRrx, kRn, 2));
    Wait();
    printf("HDCP2_XOR_Ks_with_LC128 result : %d\n", Q5M_NHAL_HDCP2_XOR_Ks_with_LC128());
    Wait();
    // Serves as input three times: its first 16 bytes as the data to decrypt, all 32 as the
    // message for V' and M'.
    uint8_t zeros[32] = {0};
    uint8_t out[16] = {0};
    Q5M_NHAL_HDCP2_Data_Decrypt(out, zeros, 16, kCounter);
    ok = Match("pOutputbuf", out, kExpDecrypted, 16) && ok;
    printf("Data_Decrypt: ");
    spu_print(out, 16);
    Wait();
    uint8_t key[32] = {0};
    uint32_t length = 0;
    Q5M_NHAL_HDCP2_GetProtectedDecryptionKey(key, &length);
    ok = Match("DecryptionKey_pData", key, kExpProtectedKey, 32) && ok;
    printf("ProtectedDecryptionKey: ");
    spu_print(key, 32);
    uint8_t vPrime[32] = {0};
    Q5M_NHAL_HDCP2_Compute_V_Prime(vPrime, zeros, 32);
    ok = Match("pVPrime", vPrime, kExpVPrime, 32) && ok;
    printf("pVPrime: ");
    spu_print(vPrime, 32);
    Wait();
    uint8_t mPrime[32] = {0};
    Q5M_NHAL_HDCP2_Compute_M_Prime(mPrime, zeros, 32);
    ok = Match("pMPrime", mPrime, kExpMPrime, 32) && ok;
    printf("pMPrime: ");
    spu_print(mPrime, 32);
    return ok;
}

// Steps 1 and 2: the key set written and the certificate read back.
void AuthStart() {
    // Writing the key set here lets an authentication test run without Hdcp2Test_SaveRxKey before
    // it. The certificate fields read next are not compared; Hdcp2Test_ReadRxKey does that.
    Normal(Q5M_NHAL_HDCP2_WriteKeySet(kRxKeySetA, Rx_file_path, sizeof kRxKeySetA));
    Wait();
    uint8_t id[5] = {0}, pub[131] = {0}, sign[384] = {0};
    uint16_t reserved = 0;
    Normal(Q5M_NHAL_HDCP2_GetCertInfo2(id, pub, &reserved, sign));
    Wait();
}

}  // namespace

const char* Rx_file_path = "/mnt/Rxkey.bin";
const char* Tx_file_path = "/mnt/Txkey.bin";

// Bytes below 0x10 get no leading zero: 0x00 0x07 0x0e 0x15 prints as "0 7 e 15 ".
void spu_print(const unsigned char* data, unsigned length) {
    for (unsigned i = 0; i < length; ++i) printf("%x ", data[i]);
    printf("\n");
}

int Hdcp2Test_Init(char*) {
    HVQP_SUITE_BANNER();
    Normal(Q5M_NHAL_HDCP_Init());
    return 0;
}

int Hdcp2Test_SaveRxKey(char*) {
    HVQP_SUITE_BANNER();
    Normal(Q5M_NHAL_HDCP2_WriteKeySet(kRxKeySetA, Rx_file_path, sizeof kRxKeySetA));
    return 0;
}

int Hdcp2Test_ReadTxKey(char*) {
    HVQP_SUITE_BANNER();
    uint8_t rootKey[400];
    // Cleared so that a failed read prints zeros, not leftover stack bytes. The test returns 0
    // either way.
    memset(rootKey, 0, sizeof rootKey);
    Normal(Q5M_NHAL_HDCP2_GetRootPublicKey(rootKey, Tx_file_path));
    Wait();
    printf("RootKey: ");
    spu_print(rootKey, sizeof rootKey);
    return 0;
}

// Compares the stored certificate with the vectors, so the key set has to be written first. The
// fields are printed before any comparison, and a mismatch in one does not stop the others.
int Hdcp2Test_ReadRxKey(char*) {
    HVQP_SUITE_BANNER();
    uint8_t id[5] = {0}, pub[131] = {0}, sign[384] = {0};
    uint16_t reserved = 0;
    int rc = Q5M_NHAL_HDCP2_GetCertInfo2(id, pub, &reserved, sign);
    printf("ReceiverID: ");
    spu_print(id, sizeof id);
    printf("PubKey: ");
    spu_print(pub, sizeof pub);
    printf("Reserved: ");
    spu_print(reinterpret_cast<const uint8_t*>(&reserved), sizeof reserved);
    printf("RootSign: ");
    spu_print(sign, sizeof sign);
    bool ok = Match("ReceiverID", id, kExpReceiverId, sizeof id);
    ok = Match("PubKey", pub, kExpPubKey, sizeof pub) && ok;
    ok = Match("Reserved", &reserved, &kExpReserved, sizeof reserved) && ok;
    ok = Match("RootSign", sign, kExpRootSign, sizeof sign) && ok;
    Normal(rc);
    Wait();
    return ok ? 0 : 1;
}

// km comes from decrypting kEkpubKm. Kh is computed before km is encrypted with it, and that
// result is compared too, giving seven match lines in a full run.
int Hdcp2Test_AuthWithNoStoredKm(char*) {
    HVQP_SUITE_BANNER();
    AuthStart();
    printf("HDCP2_Decrypt_RSAES_OAEP result : %d\n", Q5M_NHAL_HDCP2_Decrypt_RSAES_OAEP(kEkpubKm));
    Wait();
    bool ok = AuthTail(true);
    printf("HDCP2_Compute_Kh result : %d\n", Q5M_NHAL_HDCP2_Compute_Kh());
    Wait();
    uint8_t ekh[16] = {0};
    Q5M_NHAL_HDCP2_Encrypt_Km_using_Kh(ekh, kM);
    ok = Match("pEkh_km", ekh, kExpEkhKm, 16) && ok;
    printf("pEkh_km: ");
    spu_print(ekh, 16);
    Wait();
    return AuthEnd(ok) ? 0 : 1;
}

// km comes from the stored kStoredEkhKm instead, so Kh has to be computed before the decryption.
// Without the pEkh_km comparison this flow prints six match lines.
int Hdcp2Test_AuthWithStoredKm(char*) {
    HVQP_SUITE_BANNER();
    AuthStart();
    printf("HDCP2_Compute_Kh result : %d\n", Q5M_NHAL_HDCP2_Compute_Kh());
    Wait();
    printf("HDCP2_Decrypt_Km_using_Kh result : %d\n", Q5M_NHAL_HDCP2_Decrypt_Km_using_Kh(kM, kStoredEkhKm));
    Wait();
    bool ok = AuthTail(true);
    return AuthEnd(ok) ? 0 : 1;
}

int Hdcp2Test_SHAapi(char*) {
    uint8_t sha1[20] = {0};
    // Leaves out the last byte of the array, the terminator when the message is a string literal;
    // both hashes use this length.
    const uint32_t length = sizeof kHdcp2Message - 1;
    Q5M_NHAL_HDCP2_SHA1(sha1, reinterpret_cast<const uint8_t*>(kHdcp2Message), length);
    bool ok = Match("sha1", sha1, kExpSha1, sizeof sha1);
    printf("sha1 pOutputBuf: ");
    spu_print(sha1, sizeof sha1);
    Wait();
    uint8_t sha256[32] = {0};
    Q5M_NHAL_HDCP2_SHA256(sha256, reinterpret_cast<const uint8_t*>(kHdcp2Message), length);
    ok = Match("sha256", sha256, kExpSha256, sizeof sha256) && ok;
    printf("sha256 pOutputBuf: ");
    spu_print(sha256, sizeof sha256);
    return ok ? 0 : 1;
}

int Hdcp2Test_GetHdcpStatus(char*) { return 0; }

int Hdcp2Test_OpteeKey(char*) { return 0; }
