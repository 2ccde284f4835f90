/*
 * Calls the library's HDCP 2 functions with bad and good arguments and prints the code each call
 * returns. A typical test prints its banner, sends one call per invalid argument through Probe
 * with the other arguments valid, and ends with a valid call through Normal. Codes are printed and
 * not judged: every test returns 0. The inputs are fixed constants, while one mutable block
 * carries the encrypt test's output to the decrypt test. The library also keeps state between
 * calls, so a normal call's code can depend on which tests ran before.
 */
#include "UTHdcp2TestCase.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "HvqpBanner.h"
#include "HvqpOs.h"
#include "q5mhal/q5m_hal.h"

namespace {

// Constant test data of the stated lengths, filled from a fixed pattern.
template <size_t N>
struct Bytes {
    // Wrapped in a struct because a function cannot return a bare array.
    uint8_t b[N];
};
// Byte i is seed * 41 + i * 13 + i / 4, cut to 8 bits. For seed 13 the base is 533, so byte 0 is
// 533 - 512 = 21, byte 1 is 34, and byte 4 is 533 + 52 + 1 = 586, giving 74.
template <size_t N>
constexpr Bytes<N> Pattern(unsigned seed) {
    Bytes<N> r{};
    for (size_t i = 0; i < N; ++i) r.b[i] = static_cast<uint8_t>(seed * 41 + i * 13 + (i >> 2));
    return r;
}

// Every buffer below has its own seed. As 41 is odd, different seeds in this range give different
// first bytes, so the buffers can be told apart in a log of the calls.
constexpr Bytes<864> kKeySetB = Pattern<864>(11);
constexpr Bytes<128> kEkpubKm = Pattern<128>(12);
constexpr Bytes<8> kRtx = Pattern<8>(13);
constexpr Bytes<8> kRrx = Pattern<8>(14);
constexpr Bytes<6> kCaps = Pattern<6>(15);
constexpr Bytes<8> kRn = Pattern<8>(16);
constexpr Bytes<16> kM = Pattern<16>(17);  // also the counter of AES_CTR
constexpr Bytes<16> kEkhKm = Pattern<16>(18);
constexpr Bytes<16> kEks = Pattern<16>(19);
constexpr Bytes<16> kAesInput = Pattern<16>(20);
constexpr Bytes<16> kAesKey = Pattern<16>(21);
constexpr Bytes<32> kProtectedKey = Pattern<32>(22);
constexpr Bytes<16> kPlainInput = Pattern<16>(23);
// Shared by the data encrypt and data decrypt tests, so both directions use the same counter.
const uint8_t kCounter[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                              0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10};
const char kMessage[] = "Unit message of the HDCP 2 digest probes: ninety-three ASCII characters, no more and no less.";
// sizeof counts the terminating zero, which is not hashed; editing the text to another length
// stops the build here.
static_assert(sizeof kMessage - 1 == 93, "the digest probes hash 93 characters");
// The digest functions take byte pointers, and viewing characters as uint8_t is an allowed alias.
const uint8_t* Message() { return reinterpret_cast<const uint8_t*>(kMessage); }
const uint32_t kMessageLength = sizeof kMessage - 1;
// Destination of WriteKeySet and source of GetRootPublicKey, so the two tests meet at this one
// file.
const char* const kKeyPath = "/mnt/key.bin";
// Each valid value has a partner that the library is expected to reject. The unit test spells out
// 2 and 5 in its expected call texts, so a change here has to be made there as well.
const int32_t kVersion = 2;
const int32_t kBadVersion = 5;
const int32_t kIndex = 2;
const int32_t kBadIndex = 5;

// Written by the encrypt test, read by the decrypt test.
uint8_t g_cipherBlock[16] = {0};

// The library call sits in the argument list, so it has finished before anything is printed. The
// label and the fixed text form a line such as "pRtx=NULL result : -1", which the unit test
// compares exactly. The pause follows each probe; Normal has none.
void Probe(const char* label, int rc) {
    printf("%s result : %d\n", label, rc);
    hvqp::os::Sleep(1);
}
void Normal(int rc) { printf("normal result : %d\n", rc); }

}  // namespace

int UTHdcp2Test_Init(char*) {
    HVQP_UNIT_BANNER();
    // No argument to spoil, hence no probes, and the line lacks the word "normal" that the other
    // tests print.
    printf("result : %d\n", Q5M_NHAL_HDCP_Init());
    return 0;
}

int UTHdcp2Test_WriteKeySet(char*) {
    HVQP_UNIT_BANNER();
    // Taken from the array, 864 bytes, so the length passed always fits the buffer.
    const uint32_t n = sizeof kKeySetB.b;
    Probe("pKeySet=NULL", Q5M_NHAL_HDCP2_WriteKeySet(nullptr, kKeyPath, n));
    Probe("dst_file_path=NULL", Q5M_NHAL_HDCP2_WriteKeySet(kKeySetB.b, nullptr, n));
    Probe("KeyLength=0", Q5M_NHAL_HDCP2_WriteKeySet(kKeySetB.b, kKeyPath, 0));
    Normal(Q5M_NHAL_HDCP2_WriteKeySet(kKeySetB.b, kKeyPath, n));
    return 0;
}

// Only prints the banner; the unit test expects nothing after it.
int UTHdcp2Test_GetEncHdcp2Key(char*) {
    HVQP_UNIT_BANNER();
    return 0;
}

int UTHdcp2Test_SetEncHdcp2Key(char*) {
    HVQP_UNIT_BANNER();
    return 0;
}

int UTHdcp2Test_GetCertInfo(char*) {
    HVQP_UNIT_BANNER();
    // Output buffers, left uninitialised because the library only writes them. With the 2 reserved
    // bytes that GetCertInfo2 returns separately they make 5 + 131 + 2 + 384 = 522 bytes, the size
    // of an HDCP 2 receiver certificate.
    uint8_t id[5], pub[131], sign[384];
    Probe("pReceiverID=NULL", Q5M_NHAL_HDCP2_GetCertInfo(nullptr, pub, sign));
    Probe("pPubKey=NULL", Q5M_NHAL_HDCP2_GetCertInfo(id, nullptr, sign));
    Probe("pRootSign=NULL", Q5M_NHAL_HDCP2_GetCertInfo(id, pub, nullptr));
    Normal(Q5M_NHAL_HDCP2_GetCertInfo(id, pub, sign));
    return 0;
}

int UTHdcp2Test_GetCertInfo2(char*) {
    HVQP_UNIT_BANNER();
    uint8_t id[5], pub[131], sign[384];
    uint16_t reserved;
    Probe("pReceiverID=NULL", Q5M_NHAL_HDCP2_GetCertInfo2(nullptr, pub, &reserved, sign));
    Probe("pPubKey=NULL", Q5M_NHAL_HDCP2_GetCertInfo2(id, nullptr, &reserved, sign));
    Probe("pReserved=NULL", Q5M_NHAL_HDCP2_GetCertInfo2(id, pub, nullptr, sign));
    Probe("pRootSign=NULL", Q5M_NHAL_HDCP2_GetCertInfo2(id, pub, &reserved, nullptr));
    Normal(Q5M_NHAL_HDCP2_GetCertInfo2(id, pub, &reserved, sign));
    return 0;
}

int UTHdcp2Test_Decrypt_RSAES_OAEP(char*) {
    HVQP_UNIT_BANNER();
    Probe("pEkpub_km=NULL", Q5M_NHAL_HDCP2_Decrypt_RSAES_OAEP(nullptr));
    // The input is 128 bytes, one block of a 1024-bit RSA key; the call takes no length, so the
    // array must keep that size.
    Normal(Q5M_NHAL_HDCP2_Decrypt_RSAES_OAEP(kEkpubKm.b));
    return 0;
}

int UTHdcp2Test_Kd_Key_Derivation(char*) {
    HVQP_UNIT_BANNER();
    Probe("pRtx=NULL", Q5M_NHAL_HDCP2_Kd_Key_Derivation(nullptr, kRrx.b, kVersion));
    // Labels are matched character by character, spaces included, so rewording one means editing
    // the unit test's row too.
    Probe("pRrx = NULL", Q5M_NHAL_HDCP2_Kd_Key_Derivation(kRtx.b, nullptr, kVersion));
    Probe("version invaild", Q5M_NHAL_HDCP2_Kd_Key_Derivation(kRtx.b, kRrx.b, kBadVersion));
    Normal(Q5M_NHAL_HDCP2_Kd_Key_Derivation(kRtx.b, kRrx.b, kVersion));
    return 0;
}

int UTHdcp2Test_Compute_H_Prime(char*) {
    HVQP_UNIT_BANNER();
    uint8_t h[32];
    Probe("HPrime=NULL", Q5M_NHAL_HDCP2_Compute_H_Prime(nullptr, 0, kRtx.b, kCaps.b, kVersion));
    // The repeater flag is probed with 2; the other calls here pass 0, and 1 is not exercised.
    Probe("repeater invaild", Q5M_NHAL_HDCP2_Compute_H_Prime(h, 2, kRtx.b, kCaps.b, kVersion));
    Probe("pRtx=NULL", Q5M_NHAL_HDCP2_Compute_H_Prime(h, 0, nullptr, kCaps.b, kVersion));
    Probe("pInfo=NULL", Q5M_NHAL_HDCP2_Compute_H_Prime(h, 0, kRtx.b, nullptr, kVersion));
    Probe("version invaild", Q5M_NHAL_HDCP2_Compute_H_Prime(h, 0, kRtx.b, kCaps.b, kBadVersion));
    Normal(Q5M_NHAL_HDCP2_Compute_H_Prime(h, 0, kRtx.b, kCaps.b, kVersion));
    return 0;
}

int UTHdcp2Test_Compute_L_Prime(char*) {
    HVQP_UNIT_BANNER();
    uint8_t l[32];
    Probe("pL_prime=NULL", Q5M_NHAL_HDCP2_Compute_L_Prime(nullptr, kRn.b, kRrx.b, kVersion));
    Probe("pRn=NULL", Q5M_NHAL_HDCP2_Compute_L_Prime(l, nullptr, kRrx.b, kVersion));
    Probe("pRrx=NULL", Q5M_NHAL_HDCP2_Compute_L_Prime(l, kRn.b, nullptr, kVersion));
    Probe("version invaild", Q5M_NHAL_HDCP2_Compute_L_Prime(l, kRn.b, kRrx.b, kBadVersion));
    Normal(Q5M_NHAL_HDCP2_Compute_L_Prime(l, kRn.b, kRrx.b, kVersion));
    return 0;
}

int UTHdcp2Test_Compute_Kh(char*) {
    HVQP_UNIT_BANNER();
    // Takes no arguments, so there is nothing to probe and only the normal line appears.
    Normal(Q5M_NHAL_HDCP2_Compute_Kh());
    return 0;
}

int UTHdcp2Test_Encrypt_Km_using_Kh(char*) {
    HVQP_UNIT_BANNER();
    uint8_t ekh[16];
    Probe("pEkh_km=NULL", Q5M_NHAL_HDCP2_Encrypt_Km_using_Kh(nullptr, kM.b));
    Probe("pM=NULL", Q5M_NHAL_HDCP2_Encrypt_Km_using_Kh(ekh, nullptr));
    Normal(Q5M_NHAL_HDCP2_Encrypt_Km_using_Kh(ekh, kM.b));
    return 0;
}

int UTHdcp2Test_Decrypt_Km_using_Kh(char*) {
    HVQP_UNIT_BANNER();
    // The buffers swap places compared with Encrypt_Km_using_Kh: pM comes first here and second
    // there. Both are byte pointers, so the compiler would not notice a mix-up.
    Probe("pM=NULL", Q5M_NHAL_HDCP2_Decrypt_Km_using_Kh(nullptr, kEkhKm.b));
    Probe("pEkh_km=NULL", Q5M_NHAL_HDCP2_Decrypt_Km_using_Kh(kM.b, nullptr));
    Normal(Q5M_NHAL_HDCP2_Decrypt_Km_using_Kh(kM.b, kEkhKm.b));
    return 0;
}

int UTHdcp2Test_Decrypt_EKs(char*) {
    HVQP_UNIT_BANNER();
    // Order here is pRtx then pRrx; Generate_Ks takes them the other way round.
    Probe("pEks=NULL", Q5M_NHAL_HDCP2_Decrypt_EKs(nullptr, kRtx.b, kRrx.b, kRn.b, kVersion));
    Probe("pRtx=NULL", Q5M_NHAL_HDCP2_Decrypt_EKs(kEks.b, nullptr, kRrx.b, kRn.b, kVersion));
    Probe("pRrx=NULL", Q5M_NHAL_HDCP2_Decrypt_EKs(kEks.b, kRtx.b, nullptr, kRn.b, kVersion));
    Probe("pRn=NULL", Q5M_NHAL_HDCP2_Decrypt_EKs(kEks.b, kRtx.b, kRrx.b, nullptr, kVersion));
    Probe("version invaild", Q5M_NHAL_HDCP2_Decrypt_EKs(kEks.b, kRtx.b, kRrx.b, kRn.b, kBadVersion));
    Normal(Q5M_NHAL_HDCP2_Decrypt_EKs(kEks.b, kRtx.b, kRrx.b, kRn.b, kVersion));
    return 0;
}

int UTHdcp2Test_XOR_Ks_with_LC128(char*) {
    HVQP_UNIT_BANNER();
    Normal(Q5M_NHAL_HDCP2_XOR_Ks_with_LC128());
    return 0;
}

int UTHdcp2Test_Data_Decrypt(char*) {
    HVQP_UNIT_BANNER();
    uint8_t out[16];
    // The input is whatever the encrypt test last left in the shared block, or 16 zero bytes if it
    // has not run in this process.
    Probe("pOutputbuf=NULL", Q5M_NHAL_HDCP2_Data_Decrypt(nullptr, g_cipherBlock, 16, kCounter));
    Probe("pInputbuf=NULL", Q5M_NHAL_HDCP2_Data_Decrypt(out, nullptr, 16, kCounter));
    Probe("length=0", Q5M_NHAL_HDCP2_Data_Decrypt(out, g_cipherBlock, 0, kCounter));
    Probe("pCounter=NULL", Q5M_NHAL_HDCP2_Data_Decrypt(out, g_cipherBlock, 16, nullptr));
    Normal(Q5M_NHAL_HDCP2_Data_Decrypt(out, g_cipherBlock, 16, kCounter));
    return 0;
}

int UTHdcp2Test_SHA256(char*) {
    HVQP_UNIT_BANNER();
    uint8_t out[32];
    Probe("pOutputBuf=NULL", Q5M_NHAL_HDCP2_SHA256(nullptr, Message(), kMessageLength));
    Probe("pInputBuf=NULL", Q5M_NHAL_HDCP2_SHA256(out, nullptr, kMessageLength));
    // A valid pointer with length 0, so a rejection can only come from the length.
    Probe("length=0", Q5M_NHAL_HDCP2_SHA256(out, Message(), 0));
    Normal(Q5M_NHAL_HDCP2_SHA256(out, Message(), kMessageLength));
    return 0;
}

int UTHdcp2Test_AES_CTR(char*) {
    HVQP_UNIT_BANNER();
    uint8_t out[16];
    const uint8_t* in = kAesInput.b;
    const uint8_t* key = kAesKey.b;
    // Two separate lengths follow their buffers, input first and key second. Both are 16 in the
    // normal call, and each is set to 0 in its own probe.
    Probe("pOutputBuf=NULL", Q5M_NHAL_HDCP2_AES_CTR(nullptr, in, 16, key, 16, kM.b));
    Probe("pInputBuf=NULL", Q5M_NHAL_HDCP2_AES_CTR(out, nullptr, 16, key, 16, kM.b));
    Probe("length=0", Q5M_NHAL_HDCP2_AES_CTR(out, in, 0, key, 16, kM.b));
    Probe("pKey=NULL", Q5M_NHAL_HDCP2_AES_CTR(out, in, 16, nullptr, 16, kM.b));
    Probe("keyLength=0", Q5M_NHAL_HDCP2_AES_CTR(out, in, 16, key, 0, kM.b));
    Probe("pCounter=NULL", Q5M_NHAL_HDCP2_AES_CTR(out, in, 16, key, 16, nullptr));
    Normal(Q5M_NHAL_HDCP2_AES_CTR(out, in, 16, key, 16, kM.b));
    return 0;
}

int UTHdcp2Test_Data_Encrypt(char*) {
    HVQP_UNIT_BANNER();
    const uint8_t* in = kPlainInput.b;
    Probe("pOutputbuf=NULL", Q5M_NHAL_HDCP2_Data_Encrypt(nullptr, in, 16, kCounter));
    // From here on the probes pass the real shared block as output, so it keeps its contents only
    // if the library rejects them without writing.
    Probe("pInputbuf=NULL", Q5M_NHAL_HDCP2_Data_Encrypt(g_cipherBlock, nullptr, 16, kCounter));
    Probe("length=0", Q5M_NHAL_HDCP2_Data_Encrypt(g_cipherBlock, in, 0, kCounter));
    Probe("pCounter=NULL", Q5M_NHAL_HDCP2_Data_Encrypt(g_cipherBlock, in, 16, nullptr));
    // Runs last, so a successful result is what stays in the block for the decrypt test.
    Normal(Q5M_NHAL_HDCP2_Data_Encrypt(g_cipherBlock, in, 16, kCounter));
    return 0;
}

int UTHdcp2Test_Generate_Km(char*) {
    HVQP_UNIT_BANNER();
    return 0;
}

int UTHdcp2Test_Generate_Ks(char*) {
    HVQP_UNIT_BANNER();
    uint8_t eks[16];
    // pRrx comes before pRtx, unlike in Decrypt_EKs. Both are 8-byte arrays, so copying an
    // argument list between the two tests would compile and silently swap them.
    Probe("pEks=NULL", Q5M_NHAL_HDCP2_Generate_Ks(nullptr, kRrx.b, kRtx.b, kRn.b, kVersion));
    Probe("pRrx=NULL", Q5M_NHAL_HDCP2_Generate_Ks(eks, nullptr, kRtx.b, kRn.b, kVersion));
    Probe("pRtx=NULL", Q5M_NHAL_HDCP2_Generate_Ks(eks, kRrx.b, nullptr, kRn.b, kVersion));
    Probe("pRn=NULL", Q5M_NHAL_HDCP2_Generate_Ks(eks, kRrx.b, kRtx.b, nullptr, kVersion));
    Probe("version invaild", Q5M_NHAL_HDCP2_Generate_Ks(eks, kRrx.b, kRtx.b, kRn.b, kBadVersion));
    Normal(Q5M_NHAL_HDCP2_Generate_Ks(eks, kRrx.b, kRtx.b, kRn.b, kVersion));
    return 0;
}

int UTHdcp2Test_GetRootPublicKey(char*) {
    HVQP_UNIT_BANNER();
    // The call takes no buffer size, so the array itself must be large enough for all the library
    // writes.
    uint8_t key[400];
    Probe("pRootPublicKey=NULL", Q5M_NHAL_HDCP2_GetRootPublicKey(nullptr, kKeyPath));
    Probe("src_file_path=NULL", Q5M_NHAL_HDCP2_GetRootPublicKey(key, nullptr));
    Normal(Q5M_NHAL_HDCP2_GetRootPublicKey(key, kKeyPath));
    return 0;
}

int UTHdcp2Test_Select_StoredKm(char*) {
    HVQP_UNIT_BANNER();
    Probe("index invaild", Q5M_NHAL_HDCP2_Select_StoredKm(kBadIndex));
    // The index is valid, yet the code depends on earlier calls: before anything has been stored
    // the unit test expects -1 here.
    Normal(Q5M_NHAL_HDCP2_Select_StoredKm(kIndex));
    return 0;
}

int UTHdcp2Test_Write_StoredKm(char*) {
    HVQP_UNIT_BANNER();
    Probe("index invaild", Q5M_NHAL_HDCP2_Write_StoredKm(kBadIndex));
    // Uses the same index as Select_StoredKm, so a later selection addresses the entry written
    // here.
    Normal(Q5M_NHAL_HDCP2_Write_StoredKm(kIndex));
    return 0;
}

int UTHdcp2Test_HMAC_SHA25(char*) {
    HVQP_UNIT_BANNER();
    return 0;
}

int UTHdcp2Test_SHA1(char*) {
    HVQP_UNIT_BANNER();
    // A SHA-1 digest is 20 bytes, against 32 for SHA-256.
    uint8_t out[20];
    Probe("pOutputBuf=NULL", Q5M_NHAL_HDCP2_SHA1(nullptr, Message(), kMessageLength));
    Probe("pInputBuf=NULL", Q5M_NHAL_HDCP2_SHA1(out, nullptr, kMessageLength));
    Probe("length=0", Q5M_NHAL_HDCP2_SHA1(out, Message(), 0));
    Normal(Q5M_NHAL_HDCP2_SHA1(out, Message(), kMessageLength));
    return 0;
}

int UTHdcp2Test_GetProtectedDecryptionKey(char*) {
    HVQP_UNIT_BANNER();
    uint8_t data[32];
    // Filled in by the library; only the return code is printed, not this length or the data.
    uint32_t length = 0;
    Probe("pData=NULL", Q5M_NHAL_HDCP2_GetProtectedDecryptionKey(nullptr, &length));
    Probe("plength=NULL", Q5M_NHAL_HDCP2_GetProtectedDecryptionKey(data, nullptr));
    Normal(Q5M_NHAL_HDCP2_GetProtectedDecryptionKey(data, &length));
    return 0;
}

int UTHdcp2Test_SetProtectedDecryptionKey(char*) {
    HVQP_UNIT_BANNER();
    Probe("pData=NULL", Q5M_NHAL_HDCP2_SetProtectedDecryptionKey(nullptr, 32));
    Probe("length=0", Q5M_NHAL_HDCP2_SetProtectedDecryptionKey(kProtectedKey.b, 0));
    // The literal 32 has to match the size of kProtectedKey.
    Normal(Q5M_NHAL_HDCP2_SetProtectedDecryptionKey(kProtectedKey.b, 32));
    return 0;
}

int UTHdcp2Test_Compute_M_Prime(char*) {
    HVQP_UNIT_BANNER();
    uint8_t out[32];
    // Zero-filled, so the library reads defined bytes; the length 32 passed below matches the
    // array.
    const uint8_t info[32] = {0};
    Probe("MPrime=NULL", Q5M_NHAL_HDCP2_Compute_M_Prime(nullptr, info, 32));
    Probe("StreamManageInfo=NULL", Q5M_NHAL_HDCP2_Compute_M_Prime(out, nullptr, 32));
    Probe("infolength=0", Q5M_NHAL_HDCP2_Compute_M_Prime(out, info, 0));
    Normal(Q5M_NHAL_HDCP2_Compute_M_Prime(out, info, 32));
    return 0;
}

int UTHdcp2Test_Compute_V_Prime(char*) {
    HVQP_UNIT_BANNER();
    uint8_t out[32];
    const uint8_t info[32] = {0};
    Probe("VPrime=NULL", Q5M_NHAL_HDCP2_Compute_V_Prime(nullptr, info, 32));
    Probe("RxIdListsInfo=NULL", Q5M_NHAL_HDCP2_Compute_V_Prime(out, nullptr, 32));
    Probe("infolength=0", Q5M_NHAL_HDCP2_Compute_V_Prime(out, info, 0));
    // Same pattern as the M_Prime test: output buffer, information block, then the block's length.
    Normal(Q5M_NHAL_HDCP2_Compute_V_Prime(out, info, 32));
    return 0;
}

int UTHdcp2Test_get_hdcp_status(char*) {
    HVQP_UNIT_BANNER();
    return 0;
}

int UTHdcp2Test_Encrypto_Key(char*) {
    HVQP_UNIT_BANNER();
    return 0;
}

int UTHdcp2Test_Decrypto_Key(char*) {
    HVQP_UNIT_BANNER();
    return 0;
}
