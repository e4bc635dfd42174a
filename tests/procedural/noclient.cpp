// Without a client library the start answers -1 with its trace, and the calls
// made afterwards fail cleanly instead of calling into nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "Settings.h"
#include "krnlCrypt.h"
#include "zovaroVUDU.h"

namespace {

std::string capturedInit() {
    std::ostringstream buffer;
    std::streambuf* previous = std::cerr.rdbuf(buffer.rdbuf());
    int result = iODBC_Init("Norvalis", "VORANTE-Manager", "");
    std::cerr.rdbuf(previous);
    EXPECT_EQ(-1, result);
    return buffer.str();
}

TEST(NoClient, InitFailsWithItsTrace) {
    std::string trace = capturedInit();
    // DEBUG_LEVEL=1 was applied and line information switched on first.
    EXPECT_EQ(1, Settings::_debugLevel);
    EXPECT_EQ(1, Settings::_lineInfo);
    EXPECT_NE(std::string::npos,
              trace.find("[src/zovaroVUDU:"))
        << trace;
    EXPECT_NE(std::string::npos, trace.find("][iODBC_Init] cannot load the OCI Oracle\n")) << trace;
    // A second attempt fails the same way.
    EXPECT_NE(std::string::npos, capturedInit().find("cannot load the OCI Oracle"));
}

// A failed connect says why in both texts of the process-wide record: the
// loader's own message for the library it could not open.
TEST(NoClient, CallsFailCleanly) {
    capturedInit();
    Settings::_debugLevel = 0;
    char password[] = "tiger\0\0\0\0\0\0";
    krnlCryptString(password);
    const std::string why =
        "cannot load the Oracle client library: "
        "libclntsh.so: cannot open shared object file: No such file or directory";
    for (bool straight : {false, true}) {
        SCOPED_TRACE(straight ? "iStraightConnect" : "iConnectToDatabase");
        EXPECT_EQ(-1, straight ? iStraightConnect(0, "x") : iConnectToDatabase("", "scott", password, 1));
        int code = 0;
        char text[1024] = "";
        EXPECT_EQ(0, iGetDBLastError(-1, &code, text));
        EXPECT_EQ(why, text);
        // The logon's first checked call found no client to answer it.
        EXPECT_EQ(0, iGetNativDBLastError(-1, &code, text));
        EXPECT_EQ(3, code);
        EXPECT_EQ(why, text);
    }
    EXPECT_EQ(-1, iGetEngine(0));
    EXPECT_EQ(0, iODBC_End());
}

}  // namespace
