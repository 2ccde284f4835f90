// The HDCP 2 suite against the stand-in's receiver model, whose results the
// committed vectors give independently (gen_hdcp2_vectors.py, hashlib).
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HalFixture.h"
#include "Hdcp2Module.h"
#include "Hdcp2TestCase.h"
#include "TestCase.h"
#include "TestText.h"

using hvqp_test::Printed;

namespace {

using hvqp_test::CountOf;

// The match lines of a run, in order.
std::vector<std::string> MatchLines(const std::string& out) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        if (line.find(" match ") != std::string::npos) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

class Hdcp2 : public hvqp_test::HalTest {
protected:
    void SetUp() override {
        HalTest::SetUp();
        mkdir(Sandboxed("/mnt").c_str(), 0755);
        std::ofstream tx(Sandboxed("/mnt/Txkey.bin"), std::ios::binary);
        for (int i = 0; i < 400; ++i) tx.put(static_cast<char>(i * 7));
    }
    void TearDown() override {
        unlink(Sandboxed("/mnt/Txkey.bin").c_str());
        unlink(Sandboxed("/mnt/Rxkey.bin").c_str());
        HalTest::TearDown();
    }
    // Runs rows first..last of the suite through the menu leaves.
    std::string RunRows(int first, int last, std::vector<int>* results) {
        return Printed([&] {
            for (int i = first; i <= last; ++i)
                results->push_back(Hdcp2Module::GetInstance()->GetHRXHALDriverTestList(i)->Run());
        });
    }
};

TEST_F(Hdcp2, WholeSuiteMatchesTheIndependentVectors) {
    Hdcp2Module* m = Hdcp2Module::GetInstance();
    EXPECT_STREQ(m->getModuleHALDriverName(), "Hdcp2 Function Test");
    EXPECT_EQ(m->GetModuleId(), 7);
    EXPECT_STREQ(m->GetHRXHALDriverTestList(4)->getName(), "Hdcp2 HVQP 5");
    EXPECT_STREQ(m->GetHRXHALDriverTestList(4)->getDescription(), "Hdcp2Test_AuthWithNoStoredKm ");
    EXPECT_EQ(m->GetHRXHALDriverTestList(9), nullptr);

    std::vector<int> results;
    std::string out = RunRows(0, 8, &results);
    EXPECT_EQ(results, std::vector<int>(9, 0));
    EXPECT_EQ(CountOf(out, "match OK"), 19u) << out;
    EXPECT_EQ(CountOf(out, "match NG"), 0u) << out;
    const std::vector<std::string> expected = {
        "ReceiverID match OK", "PubKey match OK", "Reserved match OK", "RootSign match OK",
        "H_Prime match OK", "pEkh_km match OK", "pL_prime match OK", "pOutputbuf match OK",
        "DecryptionKey_pData match OK", "pVPrime match OK", "pMPrime match OK",
        "H_Prime match OK", "pL_prime match OK", "pOutputbuf match OK",
        "DecryptionKey_pData match OK", "pVPrime match OK", "pMPrime match OK",
        "sha1 match OK", "sha256 match OK"};
    EXPECT_EQ(MatchLines(out), expected);
    EXPECT_EQ(CountOf(out, "normal result : 0\n"), 8u) << out;
    EXPECT_NE(out.find("\x1b[1;31m [hvqp]Hdcp2TestCase.cpp,Hdcp2Test_AuthWithStoredKm ,"), std::string::npos);
    // The transmitter key file read back as bytes.
    EXPECT_NE(out.find("RootKey: 0 7 e 15 1c "), std::string::npos);

    // The receiver key set went where the suite named it, owner-only.
    struct stat st;
    ASSERT_EQ(stat(Sandboxed("/mnt/Rxkey.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 864);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::vector<std::string> writes = q5m_standin_calls("Q5M_NHAL_HDCP2_WriteKeySet");
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_NE(writes[0].find("dst_file_path=\"/mnt/Rxkey.bin\", KeyLength=864) = 0"), std::string::npos);
}

struct Corruption {
    const char* function;  // the stand-in call whose output goes wrong
    const char* outcome;   // "0": returns success and writes nothing
    int row;
    std::vector<std::string> ng;  // the NG lines, in order
};

class Hdcp2Corrupt : public Hdcp2, public ::testing::WithParamInterface<Corruption> {};

// One wrong output gives its NG line (and those of what derives from it)
// and fails its test; the other lines stay OK.
TEST_P(Hdcp2Corrupt, MismatchFailsTheTest) {
    const Corruption& c = GetParam();
    std::vector<int> results;
    RunRows(0, 3, &results);  // key set written and read back
    ASSERT_EQ(q5m_standin_set(c.function, c.outcome), 0);
    results.clear();
    std::string out = RunRows(c.row, c.row, &results);
    EXPECT_EQ(results, std::vector<int>{1}) << out;
    std::vector<std::string> ng;
    for (const std::string& l : MatchLines(out))
        if (l.find("match NG") != std::string::npos) ng.push_back(l);
    EXPECT_EQ(ng, c.ng) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, Hdcp2Corrupt,
    ::testing::Values(
        Corruption{"Q5M_NHAL_HDCP2_Compute_L_Prime", "0", 4, {"pL_prime match NG"}},
        Corruption{"Q5M_NHAL_HDCP2_Encrypt_Km_using_Kh", "0", 4, {"pEkh_km match NG"}},
        Corruption{"Q5M_NHAL_HDCP2_Compute_M_Prime", "0", 5, {"pMPrime match NG"}},
        Corruption{"Q5M_NHAL_HDCP2_SHA1", "0", 6, {"sha1 match NG"}},
        Corruption{"Q5M_NHAL_HDCP2_GetCertInfo2", "0", 3,
                   {"ReceiverID match NG", "PubKey match NG", "Reserved match NG", "RootSign match NG"}},
        // A failed session-key step spoils the decryption and the key derived from it.
        Corruption{"Q5M_NHAL_HDCP2_Decrypt_EKs", "-1", 4, {"pOutputbuf match NG", "DecryptionKey_pData match NG"}}),
    [](const ::testing::TestParamInfo<Corruption>& p) {
        return std::string(p.param.function).substr(15) + "_" + (p.param.outcome[0] == '-' ? "fails" : "silent");
    });

// Without the transmitter key file the read only shows its result.
TEST_F(Hdcp2, MissingTransmitterKeyIsPrintedOnly) {
    unlink(Sandboxed("/mnt/Txkey.bin").c_str());
    std::vector<int> results;
    std::string out = RunRows(2, 2, &results);
    EXPECT_EQ(results, std::vector<int>{0});
    EXPECT_NE(out.find("normal result : -1\nRootKey: 0 0 0 "), std::string::npos) << out;
}

}  // namespace
