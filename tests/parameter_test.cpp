// Parameters, bind parameters and columns: buffers, info arrays, counts,
// traces and the failures of their allocations.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "BindParameter.h"
#include "Column.h"
#include "Exception.h"
#include "NothrowFailure.h"
#include "Parameter.h"
#include "Settings.h"
#include "TestSupport.h"

using testsupport::CaptureStderr;

namespace {

const char kAllocError[] = "INTERNAL ERROR : unable to alloc new column";

class ParameterTest : public ::testing::Test {
protected:
    void SetUp() override { Settings::_debugLevel = 0; Settings::_lineInfo = 0; }
    void TearDown() override {
        nothrowfailure::off();
        Settings::_debugLevel = 0;
        Settings::_lineInfo = 0;
    }
};

void expectNoStorage(const Parameter& p) {
    EXPECT_EQ(nullptr, p._values);
    EXPECT_EQ(0, p._ownsValues);
    EXPECT_EQ(0, p._nbInfos);
    EXPECT_EQ(nullptr, p._indp);
    EXPECT_EQ(nullptr, p._lengths);
    EXPECT_EQ(nullptr, p._lengths4);
    EXPECT_EQ(nullptr, p._rcodes);
}

void expectEmpty(const Parameter& p) {
    expectNoStorage(p);
    EXPECT_EQ("", p._name);
    EXPECT_EQ(0, p._type);
    EXPECT_EQ(1, p._size);
    EXPECT_EQ(0, p._maxValues);
    EXPECT_EQ(0, p._nbValues);
}

void expectAllocException(const ParameterException& e) {
    EXPECT_EQ(120, e.getCode());
    EXPECT_EQ(kAllocError, e.getMessage());
    EXPECT_EQ("src/Parameter", e.getFileName());
    EXPECT_GT(e.getLine(), 0);
}

// ---- construction -----------------------------------------------------------

TEST_F(ParameterTest, DefaultConstructedElementsAreEmptyAndTraceOneLineAtLevelOne) {
    Settings::SetDebugLevel(1);
    {
        CaptureStderr err;
        Column c;
        expectEmpty(c);
        EXPECT_EQ(nullptr, c._definep);
        EXPECT_EQ("ParameterException found.................\n", err.text());
    }
    {
        CaptureStderr err;
        BindParameter b;
        expectEmpty(b);
        EXPECT_EQ(nullptr, b._bindp);
        EXPECT_EQ(nullptr, b.getNbValuesPtr());
        EXPECT_EQ(0, b._scalarBind);
        EXPECT_EQ(0, b._isReturn);
        EXPECT_EQ(0, b._ownsNbValuesPtr);
        EXPECT_EQ("ParameterException found.................\n", err.text());
    }
    {
        // An array of columns: one line per element.
        CaptureStderr err;
        std::unique_ptr<Column[]> columns(new Column[3]);
        EXPECT_EQ(3u, testsupport::splitLines(err.text()).size());
    }
    Settings::SetDebugLevel(0);
    CaptureStderr err;
    Parameter quiet;
    EXPECT_EQ("", err.text());
}

TEST_F(ParameterTest, NamedConstructorSizesAtOnceOrStaysEmpty) {
    Column ok("ENAME", 1, 21, 100);
    EXPECT_EQ("ENAME", ok._name);
    EXPECT_EQ(1, ok._type);
    EXPECT_EQ(21, ok._size);
    EXPECT_EQ(100, ok._maxValues);
    EXPECT_EQ(100, ok._nbInfos);
    EXPECT_NE(nullptr, ok._values);
    EXPECT_EQ(1, ok._ownsValues);

    Settings::SetDebugLevel(1);
    CaptureStderr err;
    BindParameter refused("P1", 5, 10, 0);
    expectNoStorage(refused);
    EXPECT_EQ("P1", refused._name);
    EXPECT_EQ(10, refused._size);
    EXPECT_EQ("ParameterException found................................................\n",
              err.text());
}

// ---- reinit -----------------------------------------------------------------

TEST_F(ParameterTest, ReinitAllocatesSpareElementAndInfoArraysOfCapacity) {
    Column c;
    c.reinit("NOTES", 1, 4000, 10);
    EXPECT_EQ(10, c._maxValues);
    EXPECT_EQ(10, c._nbInfos);
    EXPECT_EQ(0, c.getNbValues());
    EXPECT_EQ(1, c._ownsValues);
    // (capacity + 1) elements of storage and capacity info elements: writing
    // all of them must stay in bounds (checked under AddressSanitizer).
    std::memset(c._values, 'x', 11 * 4000);
    for (int i = 0; i < 10; ++i) {
        c._indp[i] = 0;
        c._lengths[i] = 1;
        c._lengths4[i] = 1;
        c._rcodes[i] = 0;
    }
}

TEST_F(ParameterTest, ReinitRefusesSizeOrCapacityBelowOne) {
    const struct { int size; int capacity; } cases[] = {{0, 10}, {4, 0}, {-1, 5}, {4, -3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " capacity " << c.capacity);
        std::vector<char> callerBuffer(64, 'k');
        for (char* buffer : {static_cast<char*>(nullptr), callerBuffer.data()}) {
            BindParameter p("P", 5, 8, 4);
            p._bindp = reinterpret_cast<OCIBind*>(&p);
            try {
                if (buffer)
                    p.reinit("Q", 3, c.size, c.capacity, buffer);
                else
                    p.reinit("Q", 3, c.size, c.capacity);
                ADD_FAILURE() << "no exception";
            } catch (const ParameterException& e) {
                expectAllocException(e);
            }
            expectNoStorage(p);
            EXPECT_EQ("Q", p._name);
            EXPECT_EQ(3, p._type);
            EXPECT_EQ(c.size, p._size);
            EXPECT_EQ(c.capacity, p._maxValues);
            EXPECT_EQ(nullptr, p._bindp);
        }
        // The caller's buffer was only forgotten.
        EXPECT_EQ(std::string(64, 'k'), std::string(callerBuffer.begin(), callerBuffer.end()));
    }
}

TEST_F(ParameterTest, CallerBufferIsUsedInPlaceAndNeverFreed) {
    std::vector<char> buffer(6 * 8, '\0');
    {
        BindParameter p;
        p.reinit("NAME", 5, 8, 5, buffer.data());
        EXPECT_EQ(buffer.data(), p._values);
        EXPECT_EQ(0, p._ownsValues);
        EXPECT_EQ(5, p._nbInfos);
        p.setValue(2, const_cast<char*>("abc"));
        EXPECT_STREQ("abc", buffer.data() + 16);
        // A later reinit forgets the buffer without releasing it.
        p.reinit("NAME", 5, 8, 5);
        EXPECT_NE(buffer.data(), p._values);
        EXPECT_EQ(1, p._ownsValues);
        p.reinit("NAME", 5, 8, 5, buffer.data());
    }
    // Still ours after the parameter's destruction.
    EXPECT_STREQ("abc", buffer.data() + 16);
    buffer.assign(buffer.size(), 'z');
}

TEST_F(ParameterTest, CapacityFormKeepsIdentityAndMarksEveryElementNull) {
    BindParameter p("P", 5, 8, 2);
    OCIBind* handle = reinterpret_cast<OCIBind*>(&p);
    p._bindp = handle;
    p.setNbValues(2);
    p.reinit(6);
    EXPECT_EQ("P", p._name);
    EXPECT_EQ(5, p._type);
    EXPECT_EQ(8, p._size);
    EXPECT_EQ(handle, p._bindp);
    EXPECT_EQ(6, p._maxValues);
    EXPECT_EQ(6, p._nbInfos);
    EXPECT_EQ(0, p.getNbValues());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(-1, p._indp[i]) << i;

    try {
        p.reinit(0);
        ADD_FAILURE() << "no exception";
    } catch (const ParameterException& e) {
        expectAllocException(e);
    }
    expectNoStorage(p);
}

// ---- fillInfos, setValue, getPtrValue ----------------------------------------

TEST_F(ParameterTest, FillInfosMarksValuesInUsePresentAndTheRestNull) {
    Parameter p("P", 5, 12, 5);
    for (int i = 0; i < 5; ++i) {
        p._indp[i] = 99;
        p._lengths[i] = 7;
        p._lengths4[i] = 7;
        p._rcodes[i] = 1406;
    }
    p.setNbValues(3);
    p.fillInfos();
    const sb2 indicators[] = {0, 0, 0, -1, -1};
    const ub2 lengths[] = {12, 12, 12, 7, 7};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(indicators[i], p._indp[i]) << i;
        EXPECT_EQ(lengths[i], p._lengths[i]) << i;
        EXPECT_EQ(lengths[i], p._lengths4[i]) << i;
        EXPECT_EQ(1406, p._rcodes[i]) << i;   // written by the client only
    }

    // A count above the capacity stays within the arrays; a negative count
    // marks everything NULL.
    p.setNbValues(9);
    p.fillInfos();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(0, p._indp[i]);
    p.setNbValues(-2);
    p.fillInfos();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(-1, p._indp[i]);
}

TEST_F(ParameterTest, FillInfosKeepsLow16BitsOfALargeSize) {
    Parameter p("TEXT", 8, 512000, 2);
    p.setNbValues(1);
    p.fillInfos();
    EXPECT_EQ(53248, p._lengths[0]);
    EXPECT_EQ(512000u, p._lengths4[0]);
    EXPECT_EQ(0, p._indp[0]);
    EXPECT_EQ(-1, p._indp[1]);
}

TEST_F(ParameterTest, SetValueCutsToItsElementAndIgnoresBadArguments) {
    Parameter p("P", 5, 4000, 3);
    const std::string full(4000, 'a');
    const std::string fits(3999, 'b');
    p.setValue(0, const_cast<char*>(full.c_str()));
    p.setValue(1, const_cast<char*>(fits.c_str()));
    EXPECT_EQ(std::string(3999, 'a'), std::string(p.getPtrValue(0)));
    EXPECT_EQ(fits, std::string(p.getPtrValue(1)));

    std::memset(p._values, 'q', 4 * 4000);
    p.setValue(3, const_cast<char*>("x"));    // index capacity
    p.setValue(-1, const_cast<char*>("x"));
    p.setValue(2, nullptr);
    EXPECT_EQ(std::string(4 * 4000, 'q'), std::string(p._values, 4 * 4000));
    EXPECT_EQ(0, p.getNbValues());

    EXPECT_EQ(p._values, p.getPtrValue(0));
    EXPECT_EQ(p._values + 2 * 4000, p.getPtrValue(2));
    EXPECT_EQ(nullptr, p.getPtrValue(3));
    EXPECT_EQ(nullptr, p.getPtrValue(-1));

    // Without storage there is no element to write or point at.
    Parameter empty;
    empty._maxValues = 4;
    empty.setValue(0, const_cast<char*>("x"));
    EXPECT_EQ(nullptr, empty.getPtrValue(0));
}

// ---- resize ------------------------------------------------------------------

TEST_F(ParameterTest, ResizeGrowsKeepingValuesCountHandleAndInfoArrays) {
    BindParameter p("R", 5, 6, 3);
    OCIBind* handle = reinterpret_cast<OCIBind*>(&p);
    p._bindp = handle;
    p.setValue(0, const_cast<char*>("v0"));
    p.setValue(1, const_cast<char*>("v1"));
    p.setValue(2, const_cast<char*>("v2"));
    p.setNbValues(3);
    sb2* indp = p._indp;
    p.resize(6);
    EXPECT_EQ(6, p._maxValues);
    EXPECT_EQ(3, p.getNbValues());
    EXPECT_EQ(3, p._nbValues);
    EXPECT_EQ(handle, p._bindp);
    EXPECT_EQ(indp, p._indp);
    EXPECT_EQ(3, p._nbInfos);
    EXPECT_EQ(1, p._ownsValues);
    EXPECT_STREQ("v0", p.getPtrValue(0));
    EXPECT_STREQ("v2", p.getPtrValue(2));
    std::memset(p._values, 0, 7 * 6);   // (capacity + 1) elements
}

TEST_F(ParameterTest, ResizeBelowTheCountCutsTheCount) {
    std::vector<char> caller(4 * 4, '\0');
    unsigned counter = 0;
    BindParameter p;
    p.reinit("S", 5, 4, 3, caller.data());
    p.setNbValuesPtr(&counter);
    p.setValue(0, const_cast<char*>("ab"));
    p.setNbValues(3);
    p.resize(1);
    EXPECT_EQ(1, p._maxValues);
    EXPECT_EQ(1, p.getNbValues());
    EXPECT_EQ(1u, counter);
    EXPECT_STREQ("ab", p.getPtrValue(0));
    EXPECT_NE(caller.data(), p._values);   // the caller's buffer is only forgotten
    EXPECT_EQ(1, p._ownsValues);

    p.resize(0);
    EXPECT_EQ(0, p.getNbValues());
    EXPECT_EQ(nullptr, p.getPtrValue(0));
}

// The info arrays grow on their own, keeping their elements; the new ones
// read as NULL.  A shortage of memory at any of the four arrays leaves them
// as they were.
TEST_F(ParameterTest, GrowInfosKeepsElementsAndAddsNullOnes) {
    Parameter p("G", 5, 6, 2);
    p.setNbValues(2);
    p.fillInfos();
    p._rcodes[1] = 1405;
    sb2* indp = p._indp;
    for (int failing = 0; failing < 4; ++failing) {
        SCOPED_TRACE(failing);
        nothrowfailure::Scope fail(failing);
        EXPECT_THROW(p.growInfos(5), ParameterException);
        EXPECT_EQ(indp, p._indp);
        EXPECT_EQ(2, p._nbInfos);
    }
    p.growInfos(5);
    ASSERT_EQ(5, p._nbInfos);
    EXPECT_EQ(2, p._maxValues);  // the values are resize's
    EXPECT_EQ(0, p._indp[1]);
    EXPECT_EQ(6u, p._lengths4[1]);
    EXPECT_EQ(1405, p._rcodes[1]);
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(-1, p._indp[i]);
        EXPECT_EQ(0, p._lengths[i]);
        EXPECT_EQ(0u, p._lengths4[i]);
        EXPECT_EQ(0, p._rcodes[i]);
    }
    sb2* grown = p._indp;
    p.growInfos(3);  // never shrinks
    EXPECT_EQ(grown, p._indp);
    EXPECT_EQ(5, p._nbInfos);
}

TEST_F(ParameterTest, FailedResizeLeavesTheParameterUnchanged) {
    Parameter p("F", 5, 6, 2);
    p.setValue(1, const_cast<char*>("keep"));
    p.setNbValues(2);
    char* values = p._values;
    Settings::SetDebugLevel(1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        CaptureStderr err;
        try {
            if (attempt == 0) {
                nothrowfailure::Scope fail(0);
                p.resize(10);
            } else {
                p.resize(-4);
            }
            ADD_FAILURE() << "no exception";
        } catch (const ParameterException& e) {
            expectAllocException(e);
        }
        EXPECT_EQ("[Parameter::resize] memory allocation error\n", err.text());
        EXPECT_EQ(values, p._values);
        EXPECT_EQ(2, p._maxValues);
        EXPECT_EQ(2, p.getNbValues());
        EXPECT_STREQ("keep", p.getPtrValue(1));
    }
}

// ---- allocation failures ------------------------------------------------------

TEST_F(ParameterTest, ValueStorageFailureTracesAndThrows) {
    Settings::SetDebugLevel(1);
    Parameter p;
    CaptureStderr err;
    try {
        nothrowfailure::Scope fail(0);
        p.reinit("V", 5, 10, 10);
        ADD_FAILURE() << "no exception";
    } catch (const ParameterException& e) {
        expectAllocException(e);
    }
    EXPECT_EQ("[Parameter::valuesMemoryAlloc] memory allocation error\n", err.text());
    expectNoStorage(p);
}

TEST_F(ParameterTest, InfoArrayFailureWritesToStandardOutputAtAnyLevel) {
    // The value storage is the first allocation, the four info arrays follow.
    for (int failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE(::testing::Message() << "info array " << failing);
        Parameter p;
        CaptureStderr err;
        ::testing::internal::CaptureStdout();
        try {
            nothrowfailure::Scope fail(failing);
            p.reinit("I", 5, 10, 10);
            ADD_FAILURE() << "no exception";
        } catch (const ParameterException& e) {
            expectAllocException(e);
        }
        EXPECT_EQ("memory allocation error\n", ::testing::internal::GetCapturedStdout());
        EXPECT_EQ("", err.text());
        // Partial arrays are released too (checked by the leak detector).
        expectNoStorage(p);
    }
}

// ---- row counter of bind parameters ---------------------------------------------

TEST_F(ParameterTest, BindParameterRowCounter) {
    {
        BindParameter b;
        EXPECT_EQ(nullptr, b.getNbValuesPtr());
        EXPECT_EQ(0, b.getNbValues());
        ASSERT_NE(nullptr, b.getNbValuesPtr());
        EXPECT_EQ(1, b._ownsNbValuesPtr);
        b.setNbValues(4);
        EXPECT_EQ(4u, *b.getNbValuesPtr());
        EXPECT_EQ(4, b._nbValues);
    }
    {
        // A caller's counter registered before reinit is set to 0 by it and
        // stays the count afterwards.
        unsigned mine = 7;
        BindParameter b;
        b.setNbValuesPtr(&mine);
        EXPECT_EQ(7, b.getNbValues());
        b.reinit("C", 3, 4, 10);
        EXPECT_EQ(&mine, b.getNbValuesPtr());
        EXPECT_EQ(0u, mine);
        mine = 5;
        EXPECT_EQ(5, b.getNbValues());
        b.fillInfos();
        EXPECT_EQ(0, b._indp[4]);
        EXPECT_EQ(-1, b._indp[5]);
        // Its own counter is released when a caller's counter takes over.
        BindParameter own("D", 3, 4, 2);
        own.setNbValues(1);
        own.setNbValuesPtr(&mine);
        EXPECT_EQ(0, own._ownsNbValuesPtr);
        EXPECT_EQ(5, own.getNbValues());
    }
    {
        // Without memory for a counter the parameter's own count stands in.
        BindParameter b;
        nothrowfailure::Scope fail(0);
        b.setNbValues(3);
        EXPECT_EQ(nullptr, b.getNbValuesPtr());
        nothrowfailure::failAfter(0);
        EXPECT_EQ(3, b.getNbValues());
    }
    {
        BindParameter b;
        const struct { int isReturn; unsigned mode; } modes[] = {{1, 2}, {0, 0}, {5, 0}, {-1, 0}};
        for (const auto& m : modes) {
            b._isReturn = m.isReturn;
            EXPECT_EQ(m.mode, b.getOCIBindMode()) << m.isReturn;
        }
    }
}

TEST_F(ParameterTest, ReinitForgetsTheHandleOfBindsAndDefines) {
    BindParameter b("B", 5, 4, 2);
    Column c("C", 1, 4, 2);
    b._bindp = reinterpret_cast<OCIBind*>(&b);
    c._definep = reinterpret_cast<OCIDefine*>(&c);
    b.reinit("B", 5, 4, 3);
    c.reinit("C", 1, 4, 3);
    EXPECT_EQ(nullptr, b._bindp);
    EXPECT_EQ(nullptr, c._definep);
}

// ---- traces -------------------------------------------------------------------

TEST_F(ParameterTest, TraceLinesOfTheOperations) {
    Column c;
    std::vector<char> buffer(101 * 21);
    Settings::SetDebugLevel(6);
    {
        CaptureStderr err;
        c.reinit("ENAME", 1, 21, 100);
        EXPECT_EQ((std::vector<std::string>{"[Parameter::reinit]( ENAME,1,21,100)",
                                            "[Parameter::init]( ENAME,1,21,100)",
                                            "[Parameter::init] return",
                                            "[Parameter::reinit] return"}),
                  testsupport::splitLines(err.text()));
    }
    {
        CaptureStderr err;
        c.reinit("ENAME", 1, 21, 100, buffer.data());
        EXPECT_EQ("[Parameter::reinit]( ENAME,1,21,100, buffer )", testsupport::splitLines(err.text()).at(0));
    }
    {
        CaptureStderr err;
        c.resize(200);
        c.reinit(50);
        const auto l = testsupport::splitLines(err.text());
        ASSERT_EQ(6u, l.size()) << err.text();
        EXPECT_EQ("[Parameter::resize]( 200 )", l[0]);
        EXPECT_EQ("[Parameter::resize] return", l[1]);
        EXPECT_EQ("[Parameter::reinit]( 50 )", l[2]);
        EXPECT_EQ("[Parameter::fillInfos]", l[3]);
        EXPECT_EQ("[Parameter::fillInfos] return ", l[4]);
        EXPECT_EQ("[Parameter::reinit] return", l[5]);
    }
    {
        CaptureStderr err;
        { Parameter named("X", 5, 3, 2); }
        const auto l = testsupport::splitLines(err.text());
        ASSERT_GE(l.size(), 4u);
        EXPECT_EQ("[Parameter]( X,5,3,2)", l.front());
        EXPECT_EQ("[Parameter] return", l[l.size() - 3]);
        EXPECT_EQ("[~Parameter]", l[l.size() - 2]);
        EXPECT_EQ("[~Parameter] return ", l.back());
    }
}

TEST_F(ParameterTest, DetailTraceLinesAboveLevelsSixAndSeven) {
    Parameter p("S", 5, 8, 3);
    p.setValue(0, const_cast<char*>("one"));
    p.setValue(1, const_cast<char*>("two"));
    p.setNbValues(2);
    Parameter n("N", 3, 4, 2);
    std::memset(n._values, 'z', 3 * 4);
    n.setNbValues(1);
    Settings::SetDebugLevel(8);
    {
        CaptureStderr err;
        p.fillInfos();
        const auto l = testsupport::splitLines(err.text());
        ASSERT_EQ(5u, l.size()) << err.text();
        EXPECT_EQ("[Parameter::fillInfos]", l[0]);
        EXPECT_TRUE(std::regex_match(
            l[1], std::regex("\\[Parameter::fillInfos\\]_indp = \\S+ \\( nbval = 2 maxval = 3 \\)")))
            << l[1];
        EXPECT_EQ("[Parameter::fillInfos] row 0 size 8 value : 'one'", l[2]);
        EXPECT_EQ("[Parameter::fillInfos] row 1 size 8 value : 'two'", l[3]);
        EXPECT_EQ("[Parameter::fillInfos] return ", l[4]);
    }
    {
        // Other types show no value; a value filling its element is shown
        // only up to the element's end.
        CaptureStderr err;
        n.fillInfos();
        EXPECT_EQ("[Parameter::fillInfos] row 0 size 4", testsupport::splitLines(err.text()).at(2));
        n._type = 5;
        CaptureStderr err2;
        n.fillInfos();
        EXPECT_EQ("[Parameter::fillInfos] row 0 size 4 value : 'zzzz'", testsupport::splitLines(err2.text()).at(2));
    }
    Settings::SetDebugLevel(0);
}

TEST_F(ParameterTest, AllocationTraceLinesAboveLevelSix) {
    // memoryAlloc asks for the info arrays only after the value storage.
    const struct {
        int capacity;
        int result;
        std::vector<std::string> lines;
    } cases[] = {
        {1, 1, {"[Parameter::memoryAlloc]", "[Parameter::valuesMemoryAlloc]",
                "[Parameter::valuesMemoryAlloc] return 1", "[Parameter::infoMemoryAlloc] size : 1",
                "[Parameter::infoMemoryAlloc] return 1", "[Parameter::memoryAlloc] return 1",
                "[Parameter::memoryFree]", "[Parameter::memoryFree] return "}},
        {0, 0, {"[Parameter::memoryAlloc]", "[Parameter::valuesMemoryAlloc]",
                "[Parameter::valuesMemoryAlloc] return 0", "[Parameter::memoryAlloc] return 0",
                "[Parameter::memoryFree]", "[Parameter::memoryFree] return "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "capacity " << c.capacity);
        Parameter m("M", 5, 2, c.capacity);
        Settings::SetDebugLevel(7);
        {
            CaptureStderr err;
            EXPECT_EQ(c.result, m.memoryAlloc());
            EXPECT_EQ(1, m.memoryFree());
            EXPECT_EQ(c.lines, testsupport::splitLines(err.text()));
        }
        expectNoStorage(m);
        Settings::SetDebugLevel(0);
    }
}

}  // namespace
