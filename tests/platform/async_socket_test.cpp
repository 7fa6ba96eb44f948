// Tests of the asynchronous socket serviced headless by ServiceSockets, and its error numbers.
#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>

#include "platform/async_socket.h"
#include "platform/resource_store.h"
#include "tests/platform/async_socket_cases.h"

namespace {

// Runs the shared AsyncSocketCases suite with a service whose Start and Stop do nothing and whose
// Step is a single ServiceSockets call taking the step's milliseconds. The remaining test needs no
// socket: it checks how errno and resolver codes map to socket error numbers, then how those
// numbers lead to texts in the resource store.
struct HeadlessService {
    static void Start() {}
    static void Stop() {}
    static void Step(int ms) { platform::ServiceSockets(ms); }
};

}  // namespace

namespace asyncsockettest {
INSTANTIATE_TYPED_TEST_SUITE_P(Headless, AsyncSocketCases, HeadlessService);
}  // namespace asyncsockettest

namespace {

TEST(AsyncSocket, ErrorNumbersAndTheirTexts) {
    EXPECT_EQ(platform::WsaFromErrno(ECONNREFUSED), 10061);
    EXPECT_EQ(platform::WsaFromErrno(EWOULDBLOCK), 10035);
    EXPECT_EQ(platform::WsaFromErrno(ECONNRESET), 10054);
    EXPECT_EQ(platform::WsaFromErrno(ETIMEDOUT), 10060);
    EXPECT_EQ(platform::WsaFromErrno(EHOSTUNREACH), 10065);
    // Resolver codes are a number space apart from errno, so they go through a function of their
    // own.
    EXPECT_EQ(platform::WsaFromGai(EAI_NONAME), 11001);
    EXPECT_EQ(platform::WsaFromGai(EAI_AGAIN), 11002);
    EXPECT_EQ(platform::WsaFromGai(EAI_FAIL), 11003);

    // Texts are compared exactly, so the two spaces and the line break in 11004 count, and 10000
    // shows "[0]" rather than its own number.
    const struct {
        unsigned id;
        const char* text;
    } texts[] = {
        {10000, "[0] No Error"},
        {10035, "[10035] Operation would block"},
        {10049, "[10049] Can't assign requested address"},
        {10061, "[10061] Connection refused"},
        {10065, "[10065] No Route to Host"},
        {10093, "[10093] Successful WSASTARTUP not yet performed"},
        {11001, "[11001] Host not found"},
        {11004, "[11004] Valid name, no data record of requested  \ntype"},
    };
    for (const auto& t : texts) EXPECT_EQ(platform::LoadResString(t.id), t.text) << t.id;
    int count = 0;
    for (unsigned id = 10000; id <= 11004; ++id) {
        if (!platform::ResourceStore::Instance().HasString(id)) continue;
        ++count;
        // Every text but "no error" names its own number.
        if (id != 10000) {
            // Searching backwards from position 0 can match only at the start, so a result of 0
            // means the text begins with its number: 10035 needs "[10035] ".
            EXPECT_EQ(platform::LoadResString(id).rfind("[" + std::to_string(id) + "] ", 0), 0u)
                << id;
        }
    }
    // The loop skips ids without a text, so only this total would reveal a lost or an added one.
    EXPECT_EQ(count, 51);
}

}  // namespace
