// The entry-point table against our client library, a library that lacks one
// name and no library at all.  Each case runs in its own process with its own
// library path (see oralib.cmake); this program does not link the client.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Connexion.h"
#include "Exception.h"
#include "OraLib.h"
#include "Settings.h"
#include "TestSupport.h"

namespace {

// The table's order, as the entry points are numbered.
const char* const kNames[30] = {
    "OCIEnvCreate",   "OCIHandleAlloc",    "OCIServerAttach",   "OCIAttrSet",
    "OCISessionBegin", "OCISessionEnd",    "OCITerminate",      "OCIHandleFree",
    "OCIServerDetach", "OCITransStart",    "OCITransCommit",    "OCITransRollback",
    "OCIReset",       "OCIBreak",          "OCIErrorGet",       "OCIStmtPrepare",
    "OCIStmtExecute", "OCIAttrGet",        "OCIDescriptorFree", "OCIDefineByPos",
    "OCIDescriptorAlloc", "OCILobGetLength", "OCILobWrite",     "OCILobTrim",
    "OCILobRead",     "OCIBindDynamic",    "OCIBindByPos",      "OCIBindByName",
    "OCIParamGet",    "OCIStmtFetch",
};

// The slots in the order they have in the object; each is checked against
// the name of the same index in kNames.
std::array<void*, 30> entries(const OraLib& l) {
#define SLOT_ADDRESS(name) reinterpret_cast<void*>(l.name),
    return {{ORALIB_ENTRY_POINTS(SLOT_ADDRESS)}};
#undef SLOT_ADDRESS
}

// Byte offsets of the slots within the object, in the same order.
std::array<std::ptrdiff_t, 30> slotOffsets(const OraLib& l) {
    const char* base = reinterpret_cast<const char*>(&l);
#define SLOT_OFFSET(name) reinterpret_cast<const char*>(&l.name) - base,
    return {{ORALIB_ENTRY_POINTS(SLOT_OFFSET)}};
#undef SLOT_OFFSET
}

void expectAllNull(const OraLib& l) {
    const auto e = entries(l);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(nullptr, e[i]) << kNames[i];
}

bool clientAlreadyLoaded() {
    void* h = dlopen("libclntsh.so", RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

// Calls made while the table is not loaded: each must answer
// OCI_INVALID_HANDLE without reaching the library.
void expectCallsRefused() {
    OCIEnv* env = nullptr;
    EXPECT_EQ(OCI_INVALID_HANDLE, OCICALL(OCIEnvCreate, &env, OCI_DEFAULT, nullptr, nullptr,
                                          nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(nullptr, env);
    EXPECT_EQ(OCI_INVALID_HANDLE, OCICALL(OCIHandleFree, nullptr, OCI_HTYPE_ENV));
    EXPECT_EQ(OCI_INVALID_HANDLE, OCICALL(OCIStmtExecute, nullptr, nullptr, nullptr, 1, 0, 0, 0,
                                          OCI_DEFAULT));
    EXPECT_EQ(OCI_INVALID_HANDLE, OCICALL(OCIStmtFetch, nullptr, nullptr, 100, OCI_FETCH_NEXT,
                                          OCI_DEFAULT));
}

// What a first Load of a fresh table writes on the trace stream at `level`.
std::string loadTrace(int level) {
    OraLib::DeleteInstance();
    Settings::_debugLevel = level;
    testsupport::CaptureStderr err;
    OraLib::instance()->Load();
    Settings::_debugLevel = 0;
    return err.text();
}

const char* const kLoadFailure = "[OraLib::Load] cannot load the Oracle client: ";

// ---- our client ---------------------------------------------------------------

TEST(FullLibrary, NoInstanceBeforeFirstUseAndCallsRefusedBeforeLoad) {
    ASSERT_FALSE(clientAlreadyLoaded()) << "the client must be opened by the table only";
    EXPECT_EQ(nullptr, OraLib::oOraLib);
    expectCallsRefused();
    ASSERT_NE(nullptr, OraLib::oOraLib);   // created by the first call, unloaded
    EXPECT_FALSE(OraLib::oOraLib->_loaded);
    EXPECT_EQ(nullptr, OraLib::oOraLib->_module);
    expectAllNull(*OraLib::oOraLib);
    EXPECT_STREQ("", OraLib::oOraLib->loadError());
    EXPECT_EQ(OraLib::oOraLib, OraLib::instance());
}

TEST(FullLibrary, LoadResolvesEveryNameInTableOrder) {
    OraLib* lib = OraLib::instance();
    for (int i = 0; i < 30; ++i) EXPECT_STREQ(kNames[i], OraLib::entryNames[i]);
    ASSERT_TRUE(lib->Load());
    EXPECT_TRUE(lib->_loaded);
    EXPECT_STREQ("", lib->loadError());
    ASSERT_NE(nullptr, lib->_module);
    const auto e = entries(*lib);
    const auto offsets = slotOffsets(*lib);
    for (int i = 0; i < 30; ++i) {
        EXPECT_NE(nullptr, e[i]) << kNames[i];
        EXPECT_EQ(dlsym(lib->_module, kNames[i]), e[i]) << kNames[i];
        // The thirty pointers open the object, in table order.
        EXPECT_EQ(static_cast<std::ptrdiff_t>(i * sizeof(void*)), offsets[i]) << kNames[i];
    }
}

TEST(FullLibrary, SecondLoadDoesNotOpenAgain) {
    OraLib* lib = OraLib::instance();
    ASSERT_TRUE(lib->Load());
    void* module = lib->_module;
    int marker;
    lib->_module = &marker;        // a new open would replace it
    EXPECT_TRUE(lib->Load());
    EXPECT_EQ(static_cast<void*>(&marker), lib->_module);
    lib->_module = module;
}

std::atomic<int> fakeFrees{0};
sword fakeHandleFree(dvoid*, ub4) {
    ++fakeFrees;
    return OCI_SUCCESS;
}

TEST(FullLibrary, CallsGoThroughTheTable) {
    OraLib* lib = OraLib::instance();
    ASSERT_TRUE(lib->Load());
    OCIEnv* env = nullptr;
    ASSERT_EQ(OCI_SUCCESS, OCICALL(OCIEnvCreate, &env, OCI_THREADED, nullptr, nullptr, nullptr,
                                   nullptr, 0, nullptr));
    ASSERT_NE(nullptr, env);

    auto real = lib->OCIHandleFree;
    lib->OCIHandleFree = fakeHandleFree;
    EXPECT_EQ(OCI_SUCCESS, OCICALL(OCIHandleFree, env, OCI_HTYPE_ENV));
    EXPECT_EQ(1, fakeFrees.load());
    lib->OCIHandleFree = real;

    EXPECT_EQ(OCI_SUCCESS, OCICALL(OCIHandleFree, env, OCI_HTYPE_ENV));
    // The client refuses the freed handle; the table only passes it on.
    EXPECT_EQ(OCI_INVALID_HANDLE, OCICALL(OCIHandleFree, env, OCI_HTYPE_ENV));
}

TEST(FullLibrary, UnloadKeepsTheTable) {
    OraLib* lib = OraLib::instance();
    ASSERT_TRUE(lib->Load());
    const auto before = entries(*lib);
    void* module = lib->_module;
    EXPECT_TRUE(lib->Unload());
    EXPECT_EQ(before, entries(*lib));
    EXPECT_EQ(module, lib->_module);
    EXPECT_TRUE(lib->_loaded);
    OCIEnv* env = nullptr;
    ASSERT_EQ(OCI_SUCCESS, OCICALL(OCIEnvCreate, &env, OCI_DEFAULT, nullptr, nullptr, nullptr,
                                   nullptr, 0, nullptr));
    EXPECT_EQ(OCI_SUCCESS, OCICALL(OCIHandleFree, env, OCI_HTYPE_ENV));
}

TEST(FullLibrary, DeleteInstanceThenFreshUnloadedInstance) {
    ASSERT_TRUE(OraLib::instance()->Load());
    OraLib::DeleteInstance();
    EXPECT_EQ(nullptr, OraLib::oOraLib);
    OraLib::DeleteInstance();      // no instance: nothing happens
    EXPECT_EQ(nullptr, OraLib::oOraLib);

    // The library stays open, but a fresh table is not loaded.
    EXPECT_TRUE(clientAlreadyLoaded());
    expectCallsRefused();
    ASSERT_NE(nullptr, OraLib::oOraLib);
    EXPECT_FALSE(OraLib::oOraLib->_loaded);
    expectAllNull(*OraLib::oOraLib);
    EXPECT_TRUE(OraLib::oOraLib->Load());
}

TEST(FullLibrary, ConcurrentFirstUseCreatesOneInstance) {
    for (int round = 0; round < 20; ++round) {
        OraLib::DeleteInstance();
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<OraLib*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                ++ready;
                while (!go) std::this_thread::yield();
                seen[t] = OraLib::instance();
            });
        }
        while (ready < 8) std::this_thread::yield();
        go = true;
        for (auto& th : threads) th.join();
        std::set<OraLib*> distinct(seen.begin(), seen.end());
        ASSERT_EQ(1u, distinct.size()) << "round " << round;
        EXPECT_EQ(OraLib::oOraLib, *distinct.begin());
    }
    OraLib::DeleteInstance();
}

TEST(FullLibrary, LoadTracesNothing) {
    EXPECT_EQ("", loadTrace(10));
    EXPECT_TRUE(OraLib::instance()->_loaded);
    EXPECT_STREQ("", OraLib::instance()->loadError());
}

// ---- a library lacking one name -----------------------------------------------

TEST(LackingOne, LoadFailsKeepingTheOtherTwentyNine) {
    const char* missingText = std::getenv("ORALIB_MISSING");
    ASSERT_NE(nullptr, missingText) << "run through ctest (oralib.lacking_*)";
    const int missing = std::atoi(missingText);
    ASSERT_FALSE(clientAlreadyLoaded());

    OraLib* lib = OraLib::instance();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt == 0 ? "first Load" : "repeated Load");
        EXPECT_FALSE(lib->Load());
        EXPECT_FALSE(lib->_loaded);
        // the loader's message, for the program to show
        EXPECT_NE(std::string::npos, std::string(lib->loadError())
                                         .find(std::string("undefined symbol: ") + kNames[missing]))
            << lib->loadError();
        ASSERT_NE(nullptr, lib->_module);
        ASSERT_NE(nullptr, dlsym(lib->_module, "stub_calls")) << "not the stub library";
        const auto e = entries(*lib);
        for (int i = 0; i < 30; ++i) {
            if (i == missing) {
                EXPECT_EQ(nullptr, e[i]) << kNames[i];
            } else {
                EXPECT_NE(nullptr, e[i]) << kNames[i];
                EXPECT_EQ(dlsym(lib->_module, kNames[i]), e[i]) << kNames[i];
            }
        }
    }

    // The entries that were found are not called while the table is not
    // loaded.
    expectCallsRefused();
    EXPECT_EQ(0, *static_cast<int*>(dlsym(lib->_module, "stub_calls")));
}

// The loader's own message names the missing entry point, once per Load;
// with tracing off nothing is written.
TEST(LackingOne, LoadTracesTheMissingName) {
    const int missing = std::atoi(std::getenv("ORALIB_MISSING"));
    EXPECT_EQ("", loadTrace(0));
    const std::vector<std::string> lines = testsupport::splitLines(loadTrace(1));
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(0u, lines[0].find(kLoadFailure)) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find(std::string("undefined symbol: ") + kNames[missing]))
        << lines[0];
    EXPECT_EQ(lines[0].substr(strlen(kLoadFailure)), std::string(OraLib::instance()->loadError()));
}

// A connect tells the loader's message in both texts of the process-wide
// record instead of the status its first client call answered.
TEST(LackingOne, ConnectSaysWhichNameIsMissing) {
    const int missing = std::atoi(std::getenv("ORALIB_MISSING"));
    OraLib::DeleteInstance();
    ASSERT_FALSE(OraLib::instance()->Load());
    EXPECT_THROW(Connexion(3, "scott", "tiger", "", "", 1), ConnexionException);
    const std::string why =
        "cannot load the Oracle client library: " + std::string(OraLib::instance()->loadError());
    EXPECT_NE(std::string::npos, why.find(std::string("undefined symbol: ") + kNames[missing]));
    EXPECT_EQ(why, globalDbError._message);
    EXPECT_EQ(why, globalDbError._nativMessage);
}

// ---- no library ------------------------------------------------------------------

TEST(NoLibrary, LoadFailsWithEveryEntryNull) {
    ASSERT_FALSE(clientAlreadyLoaded());
    OraLib* lib = OraLib::instance();
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(lib->Load());
        EXPECT_FALSE(lib->_loaded);
        EXPECT_STREQ("libclntsh.so: cannot open shared object file: No such file or directory",
                     lib->loadError());
        EXPECT_EQ(nullptr, lib->_module);
        expectAllNull(*lib);
    }
    expectCallsRefused();
    EXPECT_TRUE(lib->Unload());
}

// The loader's own message says that the library was not found.
TEST(NoLibrary, LoadTracesWhyTheLibraryWasNotLoaded) {
    EXPECT_EQ("", loadTrace(0));
    EXPECT_EQ(std::string(kLoadFailure) +
                  "libclntsh.so: cannot open shared object file: No such file or directory\n",
              loadTrace(1));
    EXPECT_EQ("libclntsh.so: cannot open shared object file: No such file or directory",
              std::string(OraLib::instance()->loadError()));
}

}  // namespace
