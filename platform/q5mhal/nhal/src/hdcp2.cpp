// HDCP 2 receiver model. Key sets are files under the sandbox root; every
// derived value is SHA-256 of a label and its inputs (see the README), so a
// test can compute the expected bytes; encryption is a SHA-256 keystream, so
// encrypt and decrypt round-trip.
#include "impl.h"
#include "state.h"

namespace q5m {

namespace {

// Models the receiver's side of a key exchange on one shared Hdcp2 state, where a flag beside each
// derived key says whether it is set. The steps build on each other: the key set gives km and kh,
// km gives kd, kd gives the H, L, V and M values and the mask for ks, and ks becomes ksLc for the
// data stream. A step whose input key is not set returns kFail. Deriving an early key again does
// not touch later ones, which keep their old values until their own step is repeated. The bodies
// take no lock, as the Call frame already holds it.
Hdcp2& h() { return state().hdcp2; }

using Part = std::pair<const void*, size_t>;

// Holds the pointer and the length without the final zero, so only the visible characters enter
// the digest.
Part label(const char* s) { return {s, strlen(s)}; }

// Uses the first 16 bytes of a 32-byte mask. Applying the same mask twice gives the input back,
// which is what the encrypt and decrypt pairs rely on.
void xor16(uint8_t* out, const uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < 16; ++i) out[i] = a[i] ^ b[i];
}

// out = in XOR SHA-256(tag || key || counter || block number), block by block.
void keystream(const char* tag, const uint8_t* key, size_t keyLen, const uint8_t* counter, const uint8_t* in,
               uint8_t* out, size_t n) {
  // Tag, key, 16 counter bytes, then a 4-byte block number. With "ctr" and a 16-byte key that is
  // 39 bytes, the block number starting at offset 35.
  std::vector<uint8_t> seed(strlen(tag) + keyLen + 16 + 4);
  memcpy(seed.data(), tag, strlen(tag));
  memcpy(seed.data() + strlen(tag), key, keyLen);
  memcpy(seed.data() + strlen(tag) + keyLen, counter, 16);
  uint8_t* blockNo = seed.data() + seed.size() - 4;
  // For n = 40 the second round has j = 1 and writes only 8 bytes. Each output byte depends on the
  // input byte at the same place, so out may equal in.
  for (size_t off = 0, j = 0; off < n; off += 32, ++j) {
    // High byte first: block 258 is stored as 00 00 01 02.
    for (int b = 0; b < 4; ++b) blockNo[b] = static_cast<uint8_t>(j >> (24 - 8 * b));
    uint8_t ks[32];
    sha256(seed.data(), seed.size(), ks);
    for (size_t i = 0; i < 32 && off + i < n; ++i) out[off + i] = in[off + i] ^ ks[i];
  }
}

bool version_ok(int32_t version) { return version == 2; }

// Reads kd unchecked, so callers test hasKd first. Both directions of the ks exchange must hash
// the same order, rtx, rrx, rn, to get the same mask.
void ks_mask(const uint8_t* rtx, const uint8_t* rrx, const uint8_t* rn, uint8_t mask[32]) {
  sha256_parts({label("ks"), {h().kd, 32}, {rtx, 8}, {rrx, 8}, {rn, 8}}, mask);
}

}  // namespace

namespace impl {

// Clears only the flags: the key set, the stored km slots and the protected key outlast it.
int Q5M_NHAL_HDCP_Init(Call&) {
  Hdcp2& s = h();
  s.hasKm = s.hasKd = s.hasKh = s.hasKs = s.hasKsLc = false;
  return 0;
}

int Q5M_NHAL_HDCP2_WriteKeySet(Call& c, const uint8_t* pKeySet, const char* dst_file_path, uint32_t KeyLength) {
  if (KeyLength != Q5M_HAL_HDCP2_KEYSET_BYTES) return kFail;
  std::string path;
  if (!map_path(dst_file_path, &path)) {
    c.note("path refused");
    return kFail;
  }
  // The file comes first, so a failed write leaves the key set in memory as it was.
  if (!write_file(path, pKeySet, KeyLength)) return kFail;
  h().keyset.assign(pKeySet, pKeySet + KeyLength);
  return 0;
}

int Q5M_NHAL_HDCP2_GetRootPublicKey(Call& c, uint8_t* pRootPublicKey, const char* src_file_path) {
  std::string path;
  if (!map_path(src_file_path, &path)) {
    c.note("path refused");
    return kFail;
  }
  std::vector<uint8_t> data;
  // A file that is too short fails here, before the caller's buffer is touched.
  if (!read_file(path, &data, Q5M_HAL_HDCP2_ROOT_PUBLIC_KEY_BYTES)) {
    c.note("missing");
    return kFail;
  }
  memset(pRootPublicKey, 0, Q5M_HAL_HDCP2_ROOT_PUBLIC_KEY_BYTES);
  memcpy(pRootPublicKey, data.data(), data.size());
  c.note("read=" + std::to_string(data.size()));
  return 0;
}

int Q5M_NHAL_HDCP2_GetCertInfo2(Call&, uint8_t* pReceiverID, uint8_t* pPubKey, uint16_t* pReserved, uint8_t* pRootSign) {
  const std::vector<uint8_t>& k = h().keyset;
  // The exact size test also covers a key set that was never written, and it keeps the fixed
  // offsets below in range.
  if (k.size() != Q5M_HAL_HDCP2_KEYSET_BYTES) return kFail;
  // Certificate layout in the key set: receiver ID, public key, reserved, root signature.
  memcpy(pReceiverID, k.data(), 5);
  // Each offset is the sum of the sizes before it: 5 + 131 = 136, 136 + 2 = 138, and the signature
  // ends at 522.
  memcpy(pPubKey, k.data() + 5, 131);
  memcpy(pReserved, k.data() + 136, 2);
  memcpy(pRootSign, k.data() + 138, 384);
  return 0;
}

int Q5M_NHAL_HDCP2_GetCertInfo(Call& c, uint8_t* pReceiverID, uint8_t* pPubKey, uint8_t* pRootSign) {
  uint16_t reserved;
  // Calls the other body directly with the same frame; going through the exported function would
  // open a second Call and wait for the lock this one holds.
  return Q5M_NHAL_HDCP2_GetCertInfo2(c, pReceiverID, pPubKey, &reserved, pRootSign);
}

int Q5M_NHAL_HDCP2_Decrypt_RSAES_OAEP(Call&, const uint8_t* pEkpub_km) {
  Hdcp2& s = h();
  if (s.keyset.empty()) return kFail;
  uint8_t d[32];
  // Reads 128 bytes from pEkpub_km and keeps the first half of the digest as km, so both the key
  // set and the ciphertext decide it.
  sha256_parts({label("km"), {s.keyset.data(), s.keyset.size()}, {pEkpub_km, 128}}, d);
  memcpy(s.km, d, 16);
  s.hasKm = true;
  return 0;
}

int Q5M_NHAL_HDCP2_Kd_Key_Derivation(Call&, const uint8_t* pRtx, const uint8_t* pRrx, int32_t version) {
  Hdcp2& s = h();
  // km may come from Decrypt_RSAES_OAEP, Decrypt_Km_using_Kh or Select_StoredKm; this step does
  // not care which.
  if (!version_ok(version) || !s.hasKm) return kFail;
  sha256_parts({label("kd"), {s.km, 16}, {pRtx, 8}, {pRrx, 8}}, s.kd);
  s.hasKd = true;
  return 0;
}

int Q5M_NHAL_HDCP2_Compute_H_Prime(Call&, uint8_t* pHPrime, int32_t repeater, const uint8_t* pRtx,
                                   const uint8_t* pInfo, int32_t version) {
  Hdcp2& s = h();
  // The range test comes before the cast to one byte, where 256 would otherwise pass as 0.
  if (!version_ok(version) || (repeater != 0 && repeater != 1) || !s.hasKd) return kFail;
  uint8_t r = static_cast<uint8_t>(repeater);
  sha256_parts({label("H"), {s.kd, 32}, {pRtx, 8}, {pInfo, 6}, {&r, 1}}, pHPrime);
  return 0;
}

int Q5M_NHAL_HDCP2_Compute_L_Prime(Call&, uint8_t* pL_prime, const uint8_t* pRn, const uint8_t* pRrx, int32_t version) {
  Hdcp2& s = h();
  if (!version_ok(version) || !s.hasKd) return kFail;
  sha256_parts({label("L"), {s.kd, 32}, {pRn, 8}, {pRrx, 8}}, pL_prime);
  return 0;
}

// kh depends on the key set alone, so the same key set always brings back the same kh and can
// unwrap a km wrapped earlier.
int Q5M_NHAL_HDCP2_Compute_Kh(Call&) {
  Hdcp2& s = h();
  if (s.keyset.empty()) return kFail;
  uint8_t d[32];
  sha256_parts({label("kh"), {s.keyset.data(), s.keyset.size()}}, d);
  memcpy(s.kh, d, 16);
  s.hasKh = true;
  return 0;
}

int Q5M_NHAL_HDCP2_Encrypt_Km_using_Kh(Call&, uint8_t* pEkh_km, const uint8_t* pM) {
  Hdcp2& s = h();
  if (!s.hasKh || !s.hasKm) return kFail;
  uint8_t mask[32];
  sha256_parts({label("ekh"), {s.kh, 16}, {pM, 16}}, mask);
  xor16(pEkh_km, s.km, mask);
  return 0;
}

int Q5M_NHAL_HDCP2_Decrypt_Km_using_Kh(Call&, const uint8_t* pM, const uint8_t* pEkh_km) {
  Hdcp2& s = h();
  if (!s.hasKh) return kFail;
  uint8_t mask[32];
  // Must match the label and inputs in Encrypt_Km_using_Kh, or the unwrapped km would differ from
  // the wrapped one.
  sha256_parts({label("ekh"), {s.kh, 16}, {pM, 16}}, mask);
  xor16(s.km, pEkh_km, mask);
  s.hasKm = true;
  return 0;
}

int Q5M_NHAL_HDCP2_Decrypt_EKs(Call&, const uint8_t* pEks, const uint8_t* pRtx, const uint8_t* pRrx, const uint8_t* pRn,
                               int32_t version) {
  Hdcp2& s = h();
  if (!version_ok(version) || !s.hasKd) return kFail;
  uint8_t mask[32];
  ks_mask(pRtx, pRrx, pRn, mask);
  xor16(s.ks, pEks, mask);
  s.hasKs = true;
  return 0;
}

int Q5M_NHAL_HDCP2_Generate_Ks(Call&, uint8_t* pEks, const uint8_t* pRrx, const uint8_t* pRtx, const uint8_t* pRn,
                               int32_t version) {
  Hdcp2& s = h();
  if (!version_ok(version) || !s.hasKd) return kFail;
  uint8_t d[32], mask[32];
  // ks follows from kd and pRn alone, so a test that repeats the inputs gets the same key.
  sha256_parts({label("gen"), {s.kd, 32}, {pRn, 8}}, d);
  memcpy(s.ks, d, 16);
  s.hasKs = true;
  // pRrx comes before pRtx in this parameter list but not in Decrypt_EKs; passing them by name
  // here keeps the two masks equal.
  ks_mask(pRtx, pRrx, pRn, mask);
  xor16(pEks, s.ks, mask);
  return 0;
}

int Q5M_NHAL_HDCP2_XOR_Ks_with_LC128(Call&) {
  Hdcp2& s = h();
  if (!s.hasKs) return kFail;
  uint8_t lc[32];
  sha256_parts({label("lc128")}, lc);
  // The result goes to ksLc and ks stays as it was, so a second call gives the same value rather
  // than undoing the first.
  xor16(s.ksLc, s.ks, lc);
  s.hasKsLc = true;
  return 0;
}

int Q5M_NHAL_HDCP2_Data_Decrypt(Call&, uint8_t* pOutputbuf, const uint8_t* pInputbuf, uint32_t length,
                                const uint8_t* pCounter) {
  Hdcp2& s = h();
  if (length == 0 || !s.hasKsLc) return kFail;
  keystream("ctr", s.ksLc, 16, pCounter, pInputbuf, pOutputbuf, length);
  return 0;
}

int Q5M_NHAL_HDCP2_Data_Encrypt(Call& c, uint8_t* pOutputbuf, const uint8_t* pInputbuf, uint32_t length,
                                const uint8_t* pCounter) {
  // XOR with the same keystream works both ways, so one routine serves both directions.
  return Q5M_NHAL_HDCP2_Data_Decrypt(c, pOutputbuf, pInputbuf, length, pCounter);
}

int Q5M_NHAL_HDCP2_AES_CTR(Call&, uint8_t* pOutputBuf, const uint8_t* pInputBuf, uint32_t length, const uint8_t* pKey,
                           uint32_t keyLength, const uint8_t* pCounter) {
  if (length == 0 || keyLength == 0) return kFail;
  // Works from the caller's key under its own tag, so it needs none of the session keys.
  keystream("aes", pKey, keyLength, pCounter, pInputBuf, pOutputBuf, length);
  return 0;
}

int Q5M_NHAL_HDCP2_GetProtectedDecryptionKey(Call&, uint8_t* pData, uint32_t* plength) {
  Hdcp2& s = h();
  // The buffer must hold 32 bytes. Clearing it pads a shorter stored key with zeros, and leaves
  // zeros behind when the call fails.
  memset(pData, 0, 32);
  if (!s.protectedKey.empty()) {
    memcpy(pData, s.protectedKey.data(), s.protectedKey.size());
    *plength = static_cast<uint32_t>(s.protectedKey.size());
    return 0;
  }
  // Without a stored key the answer is derived from ksLc, so it needs XOR_Ks_with_LC128 first.
  if (!s.hasKsLc) return kFail;
  sha256_parts({label("pdk"), {s.ksLc, 16}}, pData);
  *plength = 32;
  return 0;
}

int Q5M_NHAL_HDCP2_SetProtectedDecryptionKey(Call&, const uint8_t* pData, uint32_t length) {
  // The limit of 32 matches the buffer that GetProtectedDecryptionKey fills, and keeps its copy in
  // bounds.
  if (length == 0 || length > 32) return kFail;
  h().protectedKey.assign(pData, pData + length);
  return 0;
}

int Q5M_NHAL_HDCP2_Compute_V_Prime(Call&, uint8_t* pVPrime, const uint8_t* pRxIdListsInfo, uint32_t infolength) {
  Hdcp2& s = h();
  if (infolength == 0 || !s.hasKd) return kFail;
  sha256_parts({label("V"), {s.kd, 32}, {pRxIdListsInfo, infolength}}, pVPrime);
  return 0;
}

int Q5M_NHAL_HDCP2_Compute_M_Prime(Call&, uint8_t* pMPrime, const uint8_t* pStreamManageInfo, uint32_t infolength) {
  Hdcp2& s = h();
  if (infolength == 0 || !s.hasKd) return kFail;
  sha256_parts({label("M"), {s.kd, 32}, {pStreamManageInfo, infolength}}, pMPrime);
  return 0;
}

int Q5M_NHAL_HDCP2_SHA1(Call&, uint8_t* pOutputBuf, const uint8_t* pInputBuf, uint32_t length) {
  if (length == 0) return kFail;
  sha1(pInputBuf, length, pOutputBuf);
  return 0;
}

int Q5M_NHAL_HDCP2_SHA256(Call&, uint8_t* pOutputBuf, const uint8_t* pInputBuf, uint32_t length) {
  if (length == 0) return kFail;
  sha256(pInputBuf, length, pOutputBuf);
  return 0;
}

int Q5M_NHAL_HDCP2_Select_StoredKm(Call&, int32_t index) {
  Hdcp2& s = h();
  if (index < 0 || index >= static_cast<int32_t>(Q5M_HAL_HDCP2_STORED_KM_SLOTS)) return kFail;
  const Hdcp2::Slot& slot = s.slots[static_cast<size_t>(index)];
  // An unwritten slot fails before the copy, so the current km stays in use.
  if (!slot.valid) return kFail;
  memcpy(s.km, slot.km, 16);
  s.hasKm = true;
  return 0;
}

int Q5M_NHAL_HDCP2_Write_StoredKm(Call&, int32_t index) {
  Hdcp2& s = h();
  if (index < 0 || index >= static_cast<int32_t>(Q5M_HAL_HDCP2_STORED_KM_SLOTS) || !s.hasKm) return kFail;
  Hdcp2::Slot& slot = s.slots[static_cast<size_t>(index)];
  memcpy(slot.km, s.km, 16);
  slot.valid = true;
  return 0;
}

}  // namespace impl
}  // namespace q5m
