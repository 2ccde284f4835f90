// The HDCP 2 unit tests against the stand-in: every invalid argument gives
// -1, the normal calls what the receiver model answers in row order, and
// every row passes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HalFixture.h"
#include "TestCase.h"
#include "UTHdcp2Module.h"
#include "UTHdcp2TestCase.h"

using hvqp_test::Printed;

namespace {

// Expected output of one menu row; the full text is put together from these parts in the test that
// walks the table.
struct Row {
    const char* name;
    std::vector<const char*> probes;  // each gives "<probe> result : -1"
    // Kept separate from the probes because its code varies: row 22 ends in -1, and row 0 has no
    // "normal" in front.
    const char* last;                 // the closing line; null: nothing after the banner
};

// In table order. Select_StoredKm runs before any key was stored: -1.
const std::vector<Row>& Rows() {
    // The position in this list is the index used to fetch the leaf, so the order must match the
    // module's table exactly.
    static const std::vector<Row> rows = {
        {"UTHdcp2 Test 0", {}, "result : 0"},
        {"UTHdcp2 Test 1", {"pKeySet=NULL", "dst_file_path=NULL", "KeyLength=0"}, "normal result : 0"},
        {"UTHdcp2 Test 2", {}, nullptr},
        {"UTHdcp2 Test 3", {}, nullptr},
        {"UTHdcp2 Test 4", {"pReceiverID=NULL", "pPubKey=NULL", "pRootSign=NULL"}, "normal result : 0"},
        {"UTHdcp2 Test 5", {"pReceiverID=NULL", "pPubKey=NULL", "pReserved=NULL", "pRootSign=NULL"},
         "normal result : 0"},
        {"UTHdcp2 Test 6", {"pEkpub_km=NULL"}, "normal result : 0"},
        {"UTHdcp2 Test 7", {"pRtx=NULL", "pRrx = NULL", "version invaild"}, "normal result : 0"},
        {"UTHdcp2 Test 8", {"HPrime=NULL", "repeater invaild", "pRtx=NULL", "pInfo=NULL", "version invaild"},
         "normal result : 0"},
        {"UTHdcp2 Test 9", {"pL_prime=NULL", "pRn=NULL", "pRrx=NULL", "version invaild"}, "normal result : 0"},
        {"UTHdcp2Test 10", {}, "normal result : 0"},
        {"UTHdcp2 Test 11", {"pEkh_km=NULL", "pM=NULL"}, "normal result : 0"},
        {"UTHdcp2 Test 12", {"pM=NULL", "pEkh_km=NULL"}, "normal result : 0"},
        {"UTHdcp2 Test 13", {"pEks=NULL", "pRtx=NULL", "pRrx=NULL", "pRn=NULL", "version invaild"},
         "normal result : 0"},
        {"UTHdcp2 Test 14", {}, "normal result : 0"},
        {"UTHdcp2 Test 15", {"pOutputbuf=NULL", "pInputbuf=NULL", "length=0", "pCounter=NULL"}, "normal result : 0"},
        {"UTHdcp2 Test 16", {"pOutputBuf=NULL", "pInputBuf=NULL", "length=0"}, "normal result : 0"},
        {"UTHdcp2 Test 17", {"pOutputBuf=NULL", "pInputBuf=NULL", "length=0", "pKey=NULL", "keyLength=0",
                             "pCounter=NULL"},
         "normal result : 0"},
        {"UTHdcp2 Test 18", {"pOutputbuf=NULL", "pInputbuf=NULL", "length=0", "pCounter=NULL"}, "normal result : 0"},
        {"UTHdcp2 Test 19", {}, nullptr},
        {"UTHdcp2 Test 20", {"pEks=NULL", "pRrx=NULL", "pRtx=NULL", "pRn=NULL", "version invaild"},
         "normal result : 0"},
        {"UTHdcp2 Test 21", {"pRootPublicKey=NULL", "src_file_path=NULL"}, "normal result : 0"},
        {"UTHdcp2 Test 22", {"index invaild"}, "normal result : -1"},
        {"UTHdcp2Test 23", {"index invaild"}, "normal result : 0"},
        {"UTHdcp2 Test 24", {}, nullptr},
        {"UTHdcp2 Test 25", {"pOutputBuf=NULL", "pInputBuf=NULL", "length=0"}, "normal result : 0"},
        {"UTHdcp2 Test 26", {"pData=NULL", "plength=NULL"}, "normal result : 0"},
        {"UTHdcp2 Test 27", {"pData=NULL", "length=0"}, "normal result : 0"},
        {"UTHdcp2 Test 28", {"MPrime=NULL", "StreamManageInfo=NULL", "infolength=0"}, "normal result : 0"},
        {"UTHdcp2 Test 29", {"VPrime=NULL", "RxIdListsInfo=NULL", "infolength=0"}, "normal result : 0"},
        {"UTHdcp2 Test 30", {}, nullptr},
        {"UTHdcp2 Test 31", {}, nullptr},
        {"UTHdcp2 Test 32", {}, nullptr},
    };
    return rows;
}

// What a run printed after its banner line, up to the console's report lines.
std::string AfterBanner(const std::string& out) {
    size_t end = out.find("\n\x1b[m");
    // The marker keeps the whole output in the failure message and can never equal an expected
    // text.
    if (end == std::string::npos) return "<no banner>" + out;
    // Skips the 4 characters of the match: newline, escape, bracket and m.
    std::string body = out.substr(end + 4);
    // The report text is optional: output of a test function called directly is kept to its end.
    size_t report = body.find("Test Report file");
    if (report != std::string::npos) body.erase(report);
    const std::string green = "\x1b[1;32m";
    // The colour switch before the report text survives the cut above, so it is removed here. For
    // example "result : 0\n" plus the green code becomes "result : 0\n". The size check comes
    // first because the subtraction would wrap on a shorter body.
    if (body.size() >= green.size() && body.compare(body.size() - green.size(), green.size(), green) == 0)
        body.erase(body.size() - green.size());
    return body;
}

using UTHdcp2 = hvqp_test::HalTest;

// The decrypt test reads the block the encrypt test wrote: zeros before it.
// (First in the file: the block lives for the whole process.)
TEST_F(UTHdcp2, DecryptAfterEncryptWorksOnTheEncryptedBlock) {
    // Runs the decrypt test and returns its input block as hex text. The normal call is the last
    // one in the test, so the last journal entry is the one with both a real input and valid
    // arguments.
    auto decryptInput = [] {
        q5m_standin_journal_clear();
        Printed([] { UTHdcp2Test_Data_Decrypt(nullptr); });
        std::vector<std::string> calls = q5m_standin_calls("Q5M_NHAL_HDCP2_Data_Decrypt");
        std::string last = calls.empty() ? "" : calls.back();
        // The searched text is 14 characters long, and the 16 input bytes follow it as 32 hex
        // digits. If it is absent the whole entry comes back, which fails the comparison with
        // zeros.
        size_t at = last.find("pInputbuf=hex:");
        return at == std::string::npos ? last : last.substr(at + 14, 32);
    };
    const std::string zeros(32, '0');
    // These indexes are Init, WriteKeySet, Decrypt_RSAES_OAEP, Kd_Key_Derivation, Decrypt_EKs and
    // XOR_Ks_with_LC128. None of them writes the shared block, so it must still be zero
    // afterwards.
    Printed([] {
        // A session key, so that encryption changes the block.
        for (int row : {0, 1, 6, 7, 13, 14}) UTHdcp2Module::GetInstance()->GetUnitTestList(row)->Run();
    });
    EXPECT_EQ(decryptInput(), zeros);
    std::string out = Printed([] { UTHdcp2Test_Data_Encrypt(nullptr); });
    // Stops here if encryption failed, since the block would then prove nothing.
    ASSERT_NE(out.find("normal result : 0\n"), std::string::npos) << out;
    std::string after = decryptInput();
    // Guards the next check: an empty or unparsed entry also differs from the zeros, but does not
    // have 32 characters.
    EXPECT_EQ(after.size(), 32u);
    EXPECT_NE(after, zeros);
}

TEST_F(UTHdcp2, EveryInvalidArgumentGivesMinusOneAndEveryRowPasses) {
    UTHdcp2Module* m = UTHdcp2Module::GetInstance();
    EXPECT_STREQ(m->getModuleUnitTestName(), "UTHdcp2 Function Test");
    EXPECT_EQ(m->GetModuleId(), 56);
    // Index 33 must be null, so a row added only to the module is noticed before the walk starts.
    ASSERT_EQ(m->GetUnitTestList(Rows().size()), nullptr);
    // All rows run in one process without a reset in between, so each normal code reflects the
    // rows before it.
    for (size_t i = 0; i < Rows().size(); ++i) {
        const Row& row = Rows()[i];
        Case* leaf = m->GetUnitTestList(i);
        ASSERT_NE(leaf, nullptr);
        EXPECT_STREQ(leaf->getName(), row.name);
        // For row 22 this builds "index invaild result : -1\nnormal result : -1\n".
        std::string want;
        for (const char* p : row.probes) want += std::string(p) + " result : -1\n";
        if (row.last) want += std::string(row.last) + "\n";
        int rc = -1;
        std::string out = Printed([&] { rc = leaf->Run(); });
        EXPECT_EQ(rc, 0) << row.name;
        // Only the common start of the banner is compared, up to the prefix shared by all function
        // names.
        EXPECT_EQ(out.rfind("\x1b[1;31m UTHdcp2TestCase.cpp,UTHdcp2Test_", 0), 0u) << out;
        EXPECT_EQ(AfterBanner(out), want) << row.name;
    }
    // Descriptions are checked for two rows only, and as the table's text, which need not match
    // the function's spelling.
    EXPECT_STREQ(m->GetUnitTestList(24)->getDescription(), "UTHdcp2Test_HMAC_SHA25");
    EXPECT_STREQ(m->GetUnitTestList(32)->getDescription(), "UTHdcp2Test_Decrypto_key");
}

// Each probe reaches the library with just its own argument changed.
TEST_F(UTHdcp2, ProbesChangeOneArgument) {
    Printed([] { UTHdcp2Test_Compute_H_Prime(nullptr); });
    std::vector<std::string> calls = q5m_standin_calls("Q5M_NHAL_HDCP2_Compute_H_Prime");
    // Five probes and the normal call, in source order, so the indexes below follow the test's
    // lines.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_NE(calls[0].find("(pHPrime=NULL, repeater=0, pRtx=hex:"), std::string::npos) << calls[0];
    EXPECT_NE(calls[1].find("(pHPrime=ptr, repeater=2, pRtx=hex:"), std::string::npos) << calls[1];
    EXPECT_NE(calls[2].find(", pRtx=NULL, pInfo=hex:"), std::string::npos) << calls[2];
    // The valid version after the null shows that the previous arguments were restored.
    EXPECT_NE(calls[3].find(", pInfo=NULL, version=2)"), std::string::npos) << calls[3];
    EXPECT_NE(calls[4].find(", version=5) = -1"), std::string::npos) << calls[4];
    EXPECT_NE(calls[5].find("(pHPrime=ptr, repeater=0, pRtx=hex:"), std::string::npos) << calls[5];
    Printed([] { UTHdcp2Test_Select_StoredKm(nullptr); });
    calls = q5m_standin_calls("Q5M_NHAL_HDCP2_Select_StoredKm");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "Q5M_NHAL_HDCP2_Select_StoredKm(index=5) = -1");
    // The result is left open because it depends on whether a key is stored.
    EXPECT_EQ(calls[1].rfind("Q5M_NHAL_HDCP2_Select_StoredKm(index=2) = ", 0), 0u);
}

// A library that fails every call only changes the printed codes.
TEST_F(UTHdcp2, FailingLibraryStillPasses) {
    // A code of 7 cannot be mistaken for the usual -1 or 0, so seeing it in the output shows that
    // the library's own value is printed.
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_HDCP2_SHA1", "7"), 0);
    int rc = -1;
    std::string out = Printed([&] { rc = UTHdcp2Test_SHA1(nullptr); });
    EXPECT_EQ(rc, 0);
    // All four lines carry the forced code, including the probes, while the test itself still
    // returned 0.
    EXPECT_EQ(AfterBanner(out), "pOutputBuf=NULL result : 7\npInputBuf=NULL result : 7\nlength=0 result : 7\n"
                                "normal result : 7\n");
}

}  // namespace
