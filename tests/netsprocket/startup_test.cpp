/*
 * Tests the start-up order of the network layer. initialize_openplay must run before
 * refresh_protocols and NSpInitialize, which otherwise answer kNMNotInitializedErr. A second
 * NSpInitialize answers kNSpAlreadyInitializedErr and keeps the first parameters, and
 * release_openplay ends both layers so that the order can start again. Whether NetSprocket is
 * running is read from NSpGetInitParameters, which answers true only after a successful
 * NSpInitialize and before the next release.
 */
#include "netsprocket/netsprocket.h"
#include "netsprocket/openplay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The layer's state is process-wide: every test starts and ends with nothing running.
class NetStartup : public testing::Test {
protected:
    // Releasing in SetUp as well as TearDown means a test never inherits a running layer, even
    // from a test that stopped halfway.
    void SetUp() override { release_openplay(); }
    void TearDown() override { release_openplay(); }

    // ASSERT_TRUE inside this void helper returns only from the helper, so a failed read is
    // reported and the test goes on.
    static void expect_parameters(NMUInt32 message_size, NMUInt32 buffer_size, NMUInt32 queue, NSpGameID game,
                                  NMUInt32 timeout)
    {
        NSpInitParameters p{};
        ASSERT_TRUE(NSpGetInitParameters(&p));
        EXPECT_EQ(p.standardMessageSize, message_size);
        EXPECT_EQ(p.bufferSize, buffer_size);
        EXPECT_EQ(p.qElements, queue);
        EXPECT_EQ(p.gameID, game);
        EXPECT_EQ(p.timeout, timeout);
    }

    static bool netsprocket_running()
    {
        NSpInitParameters p{};
        return NSpGetInitParameters(&p);
    }
};

TEST(NetGameId, FourCharCodeMatchesTheConstantAndItsBytes)
{
    static_assert(nsp_game_id == nsp_four_char_code("rLuQ"));
    // The first character lands in the most significant byte: 'r' is 0x72 at the top, 'Q' is 0x51
    // at the bottom.
    static_assert(nsp_four_char_code("rLuQ") == 0x724C7551u);
    static_assert(nsp_four_char_code("QuLr") == 0x51754C72u);
    // The bytes 0xFF and 0x80 would turn into 0xFFFFFF.. if read through a signed char, so this
    // literal checks that each byte is taken unsigned.
    static_assert(nsp_four_char_code("\xff\x80\x01\x00") == 0xFF800100u, "high bytes must not sign-extend");

    // On this little-endian target the game's id reads "QuLr" in memory.
    char bytes[4];
    // A little-endian store puts 0x51 first, so the bytes of 0x724C7551 read back reversed.
    std::memcpy(bytes, &nsp_game_id, sizeof bytes);
    EXPECT_EQ(std::string(bytes, 4), "QuLr");
}

TEST_F(NetStartup, GameSequenceSucceedsAndRemembersParameters)
{
    EXPECT_FALSE(netsprocket_running());
    EXPECT_EQ(initialize_openplay(nullptr), kNMNoError);
    EXPECT_EQ(refresh_protocols(), kNMNoError);
    // OpenPlay running and protocols refreshed still leave NetSprocket off; only NSpInitialize
    // turns it on.
    EXPECT_FALSE(netsprocket_running());
    EXPECT_EQ(NSpInitialize(512, 1048576, 40, nsp_game_id, 0), kNMNoError);
    expect_parameters(512, 1048576, 40, nsp_game_id, 0);
}

TEST_F(NetStartup, SecondInitializeFailsAndKeepsTheFirstParameters)
{
    ASSERT_EQ(initialize_openplay(nullptr), kNMNoError);
    ASSERT_EQ(NSpInitialize(512, 1048576, 40, nsp_game_id, 0), kNMNoError);

    // Every argument differs from the first call, so any parameter the failed call overwrote would
    // show in the next check.
    EXPECT_EQ(NSpInitialize(128, 0, 40, nsp_four_char_code("QuLr"), 0), kNSpAlreadyInitializedErr);
    expect_parameters(512, 1048576, 40, nsp_game_id, 0);

    // Starting OpenPlay again while it runs must not reset NetSprocket either.
    EXPECT_EQ(initialize_openplay(nullptr), kNMNoError);
    EXPECT_EQ(NSpInitialize(128, 0, 40, nsp_four_char_code("QuLr"), 0), kNSpAlreadyInitializedErr);
    expect_parameters(512, 1048576, 40, nsp_game_id, 0);
}

TEST_F(NetStartup, CallsNeedOpenPlayRunning)
{
    EXPECT_EQ(refresh_protocols(), kNMNotInitializedErr);
    EXPECT_EQ(NSpInitialize(512, 1048576, 40, nsp_game_id, 0), kNMNotInitializedErr);
    EXPECT_FALSE(netsprocket_running());
}

TEST_F(NetStartup, ReleaseEndsEverythingAndAllowsAFreshStart)
{
    ASSERT_EQ(initialize_openplay(nullptr), kNMNoError);
    ASSERT_EQ(NSpInitialize(512, 1048576, 40, nsp_game_id, 0), kNMNoError);

    release_openplay();
    EXPECT_FALSE(netsprocket_running());
    EXPECT_EQ(refresh_protocols(), kNMNotInitializedErr);
    EXPECT_EQ(NSpInitialize(512, 1048576, 40, nsp_game_id, 0), kNMNotInitializedErr);
    // release_openplay with nothing running must not fail or crash.
    release_openplay();  // a second release is harmless

    ASSERT_EQ(initialize_openplay(nullptr), kNMNoError);
    // A timeout of 250 and a buffer of 0 differ from the first start, proving the parameters come
    // from this call and not from memory of the released one.
    EXPECT_EQ(NSpInitialize(128, 0, 40, nsp_four_char_code("QuLr"), 250), kNMNoError);
    expect_parameters(128, 0, 40, nsp_four_char_code("QuLr"), 250);
}

}  // namespace
