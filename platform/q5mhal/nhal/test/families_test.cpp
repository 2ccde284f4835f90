// One round trip per stateful family, the sandbox path mapping and the
// HDCP 2 model's digests and keystream.
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "sandbox.h"

namespace {

using FamiliesTest = Sandbox;

// Exercises the library through its public calls: a value stored by one call must come back from
// another, and bad input must be refused. The tests share the Sandbox fixture, whose root_ is the
// directory that device paths map under, so they can prepare files there and inspect what a call
// left on disk. Several depend on call order, above all the HDCP 2 session, where data can be
// encrypted only once the keys have been derived. A result of 0 means success.
TEST_F(FamiliesTest, SandboxMapping) {
  char buf[4096];
  ASSERT_EQ(q5m_standin_map_path("/mnt/Rxkey.bin", buf, sizeof buf), 0);
  EXPECT_EQ(std::string(buf), root_ + "/mnt/Rxkey.bin");
  ASSERT_EQ(q5m_standin_map_path("Q5M_vip_default_pq.bin", buf, sizeof buf), 0);
  EXPECT_EQ(std::string(buf), root_ + "/Q5M_vip_default_pq.bin");
  // Refused even though the name would still resolve inside the root: a ".." component is enough.
  EXPECT_EQ(q5m_standin_map_path("/mnt/../etc/passwd", buf, sizeof buf), -1);
  EXPECT_EQ(q5m_standin_map_path("..", buf, sizeof buf), -1);
  EXPECT_EQ(q5m_standin_map_path("", buf, sizeof buf), -1);
  ASSERT_EQ(q5m_standin_map_path("/mnt/a..b", buf, sizeof buf), 0);  // not a ".." component
}

TEST_F(FamiliesTest, KeySetIsWrittenUnderTheRootAndReadBack) {
  uint8_t keyset[Q5M_HAL_HDCP2_KEYSET_BYTES];
  // The cast wraps, so byte 37 is 259 - 256 = 3. The pattern repeats only after 256 bytes, which
  // makes a field copied from a wrong offset show up below.
  for (size_t i = 0; i < sizeof keyset; ++i) keyset[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(Q5M_NHAL_HDCP2_WriteKeySet(keyset, "/mnt/Rxkey.bin", sizeof keyset), 0);
  std::ifstream f(root_ + "/mnt/Rxkey.bin", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<char> onDisk((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(onDisk.size(), sizeof keyset);
  EXPECT_EQ(memcmp(onDisk.data(), keyset, sizeof keyset), 0);
  uint8_t id[5], pub[131], sign[384];
  uint16_t reserved;
  ASSERT_EQ(Q5M_NHAL_HDCP2_GetCertInfo2(id, pub, &reserved, sign), 0);
  // The fields lie end to end in the key set: 5 bytes of id, 131 of pub from offset 5, 2 reserved
  // from 136 and 384 of sign from 138.
  EXPECT_EQ(memcmp(id, keyset, 5), 0);
  EXPECT_EQ(memcmp(pub, keyset + 5, 131), 0);
  // Compares raw bytes, so the check does not depend on the machine's byte order.
  EXPECT_EQ(memcmp(&reserved, keyset + 136, 2), 0);
  EXPECT_EQ(memcmp(sign, keyset + 138, 384), 0);
  EXPECT_NE(Q5M_NHAL_HDCP2_WriteKeySet(keyset, "/mnt/../../escape.bin", sizeof keyset), 0);
  EXPECT_NE(Q5M_NHAL_HDCP2_WriteKeySet(keyset, "/mnt/key.bin", 0), 0);
  uint8_t root[400];
  EXPECT_NE(Q5M_NHAL_HDCP2_GetRootPublicKey(root, "/mnt/Txkey.bin"), 0);  // no such file yet
}

// The root key is the first 400 bytes of a regular file (a key set holds
// more): a FIFO (in a child, so a blocking open cannot hang the test), a
// directory, an empty or a short file fails the call.
TEST_F(FamiliesTest, RootKeyOnlyFromARegularFileOfItsSize) {
  const std::string key = root_ + "/mnt/Txkey.bin";
  ASSERT_EQ(mkdir((root_ + "/mnt").c_str(), 0755), 0);
  uint8_t got[400];
  const struct {
    const char* what;
    size_t bytes;  // a regular file of this size; 0: as below
    int kind;      // 0 file, 1 directory, 2 FIFO
    // The sizes probe the limit of 400: 399 is one byte short, while 864 shows that a longer file
    // is accepted.
    int rc;
  } cases[] = {{"whole", 400, 0, 0}, {"empty", 0, 0, -1}, {"short", 399, 0, -1}, {"key set", 864, 0, 0},
               {"directory", 0, 1, -1}, {"fifo", 0, 2, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes whatever kind of entry the previous case left, a directory included, so each case
    // creates its own.
    std::string cmd = "rm -rf '" + key + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    if (c.kind == 1) {
      ASSERT_EQ(mkdir(key.c_str(), 0755), 0);
    } else if (c.kind == 2) {
      ASSERT_EQ(mkfifo(key.c_str(), 0600), 0);
    } else {
      // The temporary stream closes at the end of the statement, so the bytes are in the file
      // before the fork. A size of 0 still creates the empty file.
      std::ofstream(key, std::ios::binary) << std::string(c.bytes, '\x5a');
    }
    memset(got, 0, sizeof got);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The exit status carries the verdict, since a failed expectation in the child would not reach
    // the parent. _exit skips the exit handlers and stream buffers inherited from the parent.
    if (child == 0) _exit(Q5M_NHAL_HDCP2_GetRootPublicKey(got, "/mnt/Txkey.bin") == c.rc ? 0 : 1);
    int status = -1;
    // Waits up to 10 s in steps of 10 ms; waitpid gives 0 while the child is still running.
    for (int waited = 0; waited < 10000 && waitpid(child, &status, WNOHANG) == 0; waited += 10) usleep(10000);
    // If the loop already collected the child, this second call returns -1 and leaves status
    // alone, so the branch is entered only for a child that hangs.
    if (waitpid(child, &status, WNOHANG) == 0) {
      kill(child, SIGKILL);
      // Collects the killed child so that no zombie stays behind; the parent then skips its own
      // call, which could hang as well.
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the call did not return";
      continue;
    }
    // The exit status has a meaning only after a normal exit; a child ended by a signal fails here
    // too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (c.kind == 2) continue;  // the FIFO only in the child
    // Repeated in the parent because the child filled only its own copy of got.
    EXPECT_EQ(Q5M_NHAL_HDCP2_GetRootPublicKey(got, "/mnt/Txkey.bin"), c.rc);
    if (c.rc == 0) {
      // The last of the 400 bytes, cleared before the call, so a partial copy would be noticed.
      EXPECT_EQ(got[399], 0x5a);
    }
  }
}

// Key files are owner-only and never written through a link, a FIFO or a
// second name: the caller's target stays untouched and the call fails.
TEST_F(FamiliesTest, KeySetFileIsOwnerOnlyAndFollowsNoLink) {
  uint8_t keyset[Q5M_HAL_HDCP2_KEYSET_BYTES] = {1, 2, 3};
  ASSERT_EQ(mkdir((root_ + "/mnt").c_str(), 0755), 0);
  {
    std::ofstream wide(root_ + "/mnt/Rxkey.bin");
    wide << "old";
  }
  // An explicit chmod, because the umask may have narrowed the mode at creation. The write must
  // then tighten an existing file to 0600, not just create new ones that way.
  ASSERT_EQ(chmod((root_ + "/mnt/Rxkey.bin").c_str(), 0666), 0);
  ASSERT_EQ(Q5M_NHAL_HDCP2_WriteKeySet(keyset, "/mnt/Rxkey.bin", sizeof keyset), 0);
  struct stat st;
  ASSERT_EQ(stat((root_ + "/mnt/Rxkey.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, static_cast<off_t>(sizeof keyset));
  // Neither directory exists yet, so the call has to create both. The link test below relies on
  // them.
  ASSERT_EQ(Q5M_NHAL_HDCP2_WriteKeySet(keyset, "/new/dir/key.bin", sizeof keyset), 0);
  ASSERT_EQ(stat((root_ + "/new/dir/key.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string target = root_ + "/target.txt";
  {
    std::ofstream t(target);
    t << "keep";
  }
  ASSERT_EQ(symlink(target.c_str(), (root_ + "/mnt/link.bin").c_str()), 0);
  // A link in the middle of a path: /dirlink/dir leads to the directory made above, so only the
  // refusal to follow links can stop key2.bin.
  ASSERT_EQ(symlink((root_ + "/new").c_str(), (root_ + "/dirlink").c_str()), 0);
  ASSERT_EQ(link(target.c_str(), (root_ + "/mnt/second.bin").c_str()), 0);
  ASSERT_EQ(mkfifo((root_ + "/mnt/fifo.bin").c_str(), 0600), 0);
  for (const char* p : {"/mnt/link.bin", "/dirlink/dir/key2.bin", "/mnt/second.bin", "/mnt/fifo.bin"})
    EXPECT_NE(Q5M_NHAL_HDCP2_WriteKeySet(keyset, p, sizeof keyset), 0) << p;
  std::ifstream t(target);
  std::string kept((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "keep");
  // Looks through the real directory to show that nothing was created by way of the link.
  EXPECT_NE(access((root_ + "/new/dir/key2.bin").c_str(), F_OK), 0);
}

TEST_F(FamiliesTest, Hdcp2DigestsMatchFips180) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  uint8_t d1[20], d2[32];
  ASSERT_EQ(Q5M_NHAL_HDCP2_SHA1(d1, abc, 3), 0);
  ASSERT_EQ(Q5M_NHAL_HDCP2_SHA256(d2, abc, 3), 0);
  const uint8_t e1[20] = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                          0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
  const uint8_t e2[32] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                          0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                          0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  EXPECT_EQ(memcmp(d1, e1, 20), 0);
  EXPECT_EQ(memcmp(d2, e2, 32), 0);
  // Two-block message of FIPS 180-2, appendix B.2.
  const char* m = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  // 56 bytes plus the padding byte and the 8-byte length make 65, one more than a 64-byte block,
  // so the second block is exercised.
  ASSERT_EQ(Q5M_NHAL_HDCP2_SHA256(d2, reinterpret_cast<const uint8_t*>(m), 56), 0);
  const uint8_t e3[4] = {0x24, 0x8d, 0x6a, 0x61};
  EXPECT_EQ(memcmp(d2, e3, 4), 0);
}

TEST_F(FamiliesTest, Hdcp2SessionEncryptDecryptRoundTrip) {
  uint8_t keyset[Q5M_HAL_HDCP2_KEYSET_BYTES] = {1, 2, 3};
  uint8_t ekpub[128] = {4}, rtx[8] = {5}, rrx[8] = {6}, rn[8] = {7}, eks[16], ctr[16] = {1, 2, 3};
  uint8_t plain[16] = {'p', 'l', 'a', 'i', 'n'}, enc[16], dec[16];
  EXPECT_NE(Q5M_NHAL_HDCP2_Data_Encrypt(enc, plain, 16, ctr), 0);  // no session key yet
  ASSERT_EQ(Q5M_NHAL_HDCP2_WriteKeySet(keyset, "/mnt/key.bin", sizeof keyset), 0);
  ASSERT_EQ(Q5M_NHAL_HDCP2_Decrypt_RSAES_OAEP(ekpub), 0);
  EXPECT_NE(Q5M_NHAL_HDCP2_Kd_Key_Derivation(rtx, rrx, 5), 0);  // version 2 only
  ASSERT_EQ(Q5M_NHAL_HDCP2_Kd_Key_Derivation(rtx, rrx, 2), 0);
  ASSERT_EQ(Q5M_NHAL_HDCP2_Generate_Ks(eks, rrx, rtx, rn, 2), 0);
  ASSERT_EQ(Q5M_NHAL_HDCP2_Decrypt_EKs(eks, rtx, rrx, rn, 2), 0);
  ASSERT_EQ(Q5M_NHAL_HDCP2_XOR_Ks_with_LC128(), 0);
  ASSERT_EQ(Q5M_NHAL_HDCP2_Data_Encrypt(enc, plain, 16, ctr), 0);
  // Without this the round trip would also pass if both calls merely copied their input.
  EXPECT_NE(memcmp(enc, plain, 16), 0);
  // Must use the same counter block as the encryption to get the same keystream.
  ASSERT_EQ(Q5M_NHAL_HDCP2_Data_Decrypt(dec, enc, 16, ctr), 0);
  EXPECT_EQ(memcmp(dec, plain, 16), 0);
  // Stored key slots: written from the current km, selected back; index 5 refused.
  EXPECT_NE(Q5M_NHAL_HDCP2_Select_StoredKm(2), 0);
  // The same slot was refused just above while empty; writing it is what makes it selectable.
  ASSERT_EQ(Q5M_NHAL_HDCP2_Write_StoredKm(2), 0);
  EXPECT_EQ(Q5M_NHAL_HDCP2_Select_StoredKm(2), 0);
  EXPECT_NE(Q5M_NHAL_HDCP2_Write_StoredKm(5), 0);
}

TEST_F(FamiliesTest, EdidAndHdcp1KeyRoundTrip) {
  uint8_t edid[256], back[256];
  for (int i = 0; i < 256; ++i) edid[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(Q5M_NHAL_VFE_HDMI_ReadEDID(3, back), 0);
  EXPECT_EQ(back[0], 0x00);
  EXPECT_EQ(back[1], 0xFF);  // a default EDID header
  ASSERT_EQ(Q5M_NHAL_VFE_HDMI_WriteEDID(3, edid), 0);
  ASSERT_EQ(Q5M_NHAL_VFE_HDMI_ReadEDID(3, back), 0);
  EXPECT_EQ(memcmp(edid, back, 256), 0);
  ASSERT_EQ(Q5M_NHAL_VFE_HDMI_ReadEDID(2, back), 0);
  EXPECT_NE(memcmp(edid, back, 256), 0);  // per port
  EXPECT_NE(Q5M_NHAL_VFE_HDMI_WriteEDID(4, edid), 0);

  uint8_t key[328], keyBack[328], id[5];
  // Byte 128 starts again at 0, so the key holds no value above 127.
  for (int i = 0; i < 328; ++i) key[i] = static_cast<uint8_t>(i % 128);
  ASSERT_EQ(Q5M_NHAL_VFE_HDMI_WriteHDCP(key), 0);
  ASSERT_EQ(Q5M_NHAL_VFE_HDMI_ReadHDCP(keyBack), 0);
  EXPECT_EQ(memcmp(key, keyBack, 328), 0);
  ASSERT_EQ(Q5M_NHAL_VFE_HDMI_getHDCPReceiverId(id), 0);
  // The receiver id is the first five bytes of the key just written.
  EXPECT_EQ(memcmp(id, key, 5), 0);
}

TEST_F(FamiliesTest, FrameBufferRoundTripIsClippedToTheBuffer) {
  // Both buffers hold a full frame, and back starts zeroed, which the check behind the clipped
  // area needs.
  std::vector<Q5M_HAL_VSC_PIXEL_T> px(720 * 576), back(720 * 576);
  for (size_t i = 0; i < px.size(); ++i) px[i] = {uint16_t(i), uint16_t(i >> 3), uint16_t(7)};
  Q5M_HAL_VIDEO_RECT_T r{700, 570, 1000, 700};  // only 20 x 6 pixels lie inside
  ASSERT_EQ(Q5M_NHAL_VSC_WriteVideoFrameBuffer(1, r, px.data()), 0);
  uint32_t cs = 0, fmt = 0;
  ASSERT_EQ(Q5M_NHAL_VSC_ReadVideoFrameBuffer(1, r, back.data(), &cs, &fmt), 0);
  // The 120 pixels sit at the front of both buffers, since rows are packed at the clipped width of
  // 20.
  for (size_t i = 0; i < 20 * 6; ++i) {
    EXPECT_EQ(back[i].cb, px[i].cb);
    EXPECT_EQ(back[i].y, px[i].y);
  }
  EXPECT_EQ(back[20 * 6].cr, 0);  // nothing beyond the clipped rectangle
  EXPECT_NE(Q5M_NHAL_VSC_ReadVideoFrameBuffer(2, r, back.data(), &cs, &fmt), 0);
}

TEST_F(FamiliesTest, PictureQualitySetGetWithRange) {
  // Starts at a value the getter should not return, so the 50 must come from the call.
  int32_t v = -1;
  ASSERT_EQ(Q5M_NHAL_VPQ_GetBrightness(&v), 0);
  EXPECT_EQ(v, 50);
  ASSERT_EQ(Q5M_NHAL_VPQ_SetBrightness(73), 0);
  ASSERT_EQ(Q5M_NHAL_VPQ_GetBrightness(&v), 0);
  EXPECT_EQ(v, 73);
  EXPECT_NE(Q5M_NHAL_VPQ_SetBrightness(101), 0);  // out of range: refused, value kept
  ASSERT_EQ(Q5M_NHAL_VPQ_GetBrightness(&v), 0);
  EXPECT_EQ(v, 73);
  // -3 and -4 stand on either side of the lower limit.
  EXPECT_EQ(Q5M_NHAL_VPQEX_SetSGamma(-3), 0);
  EXPECT_NE(Q5M_NHAL_VPQEX_SetSGamma(-4), 0);
  ASSERT_EQ(Q5M_NHAL_VPQ_SetColorTempRedGain(1023), 0);
  Q5M_HAL_VPQ_COLOR_TEMP_EXT_T ct;
  ASSERT_EQ(Q5M_NHAL_VPQ_GetColorTempGainOffset(&ct), 0);
  // The single setter and the combined getter must meet in the same stored value.
  EXPECT_EQ(ct.redGain, 1023);
}

TEST_F(FamiliesTest, EngineeringIdsRoundTrip) {
  ASSERT_EQ(q5m_standin_set("vpq.engmenu.ids", "2"), 0);
  Q5M_HAL_VPQ_ENGMENU_SIZE_T sz;
  // Needed before GetENGMENU, which fills as many entries as this reported. Items keep their
  // fallback of 3, while IDs follow the scenario.
  ASSERT_EQ(Q5M_NHAL_VPQ_GetENGMENU_size(&sz), 0);
  EXPECT_EQ(sz.itemsize, 3u);
  EXPECT_EQ(sz.IDsize, 2u);
  std::vector<Q5M_HAL_VPQ_ENGMENU_ITEM_T> items(sz.itemsize);
  std::vector<Q5M_HAL_VPQ_ENGMENU_ID_T> ids(sz.IDsize);
  ASSERT_EQ(Q5M_NHAL_VPQ_GetENGMENU(items.data(), ids.data()), 0);
  EXPECT_STREQ(items[2].item_name, "ITEM_2");
  EXPECT_EQ(ids[1].ID, 1);
  Q5M_HAL_VPQ_ENG_ID_VALUE_T pair{1, 2};
  ASSERT_EQ(Q5M_NHAL_VPQ_SetENG_ID(&pair), 0);
  // Clears the value so the 2 can come only from the store. It also differs from 1, which an ID 1
  // that was never set would return.
  pair = {1, 0};
  ASSERT_EQ(Q5M_NHAL_VPQ_GetENG_ID(&pair), 0);
  EXPECT_EQ(pair.value, 2);
}

}  // namespace
