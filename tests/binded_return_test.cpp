// RETURNING parameters: dynamic binds, values appended row after row with
// growth of the arrays, per-row indicators, and the process-wide record
// table that the callbacks read.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "BindedStmtReturn.h"
#include "NothrowFailure.h"
#include "binded_support.h"

using namespace bindtest;
using connexiontest::calls;
using connexiontest::countOf;

namespace {

using Strings = std::vector<std::string>;

class ReturnTest : public BindDb {
protected:
    ReturnTest() : BindDb("create table r (id number(10), grp number(10), name varchar2(20))") {}

    void SetUp() override {
        BindDb::SetUp();
        if (HasFatalFailure()) return;
        // Group 1 has three rows (one NULL name), group 2 two, group 3 none.
        for (const char* row : {"(1, 1, 'a')", "(2, 1, NULL)", "(3, 1, 'c')", "(4, 2, 'd')",
                                "(5, 2, 'e')"})
            exec(std::string("insert into r values ") + row);
    }

    // GRP in, ID and NAME returned; two value slots each.
    Params returningParams() {
        return Params({{"G", 11, 3}, {"RID", 11, 2, 0, 1}, {"RNAME", 21, 2, 0, 1}});
    }

    std::unique_ptr<BindedStmtReturn> openUpdate(Params& params) {
        std::unique_ptr<BindedStmtReturn> s(new BindedStmtReturn(
            *c, "update r set grp = grp where grp = :G returning id, name into :RID, :RNAME"));
        s->_bindByName = 1;
        EXPECT_EQ(1, s->openWithParams(params.count(), params.get()))
            << c->_dbError->_nativMessage;
        return s;
    }

    // Executes `groups` as the rows of the statement, as the procedural layer
    // does: RETURNING counts back to 0 first.
    void execute(BindedStatement& s, Params& params, const std::vector<const char*>& groups,
                 int expectedErrors = 0) {
        params.fill(0, groups);
        params[1].setNbValues(0);
        params[2].setNbValues(0);
        s.setIterExec(static_cast<int>(groups.size()));
        int impacted = -1, errors = -1;
        ASSERT_EQ(1, s.stmtExecute(&impacted, &errors));
        ASSERT_EQ(expectedErrors, errors) << c->_dbError->_nativMessage;
    }

    static size_t records() { return BindedStmtReturn::_returningParameterMap.size(); }
};

// Rows that outnumber the slots grow the arrays; values stay in order, a
// NULL reads as NULL, the next execution starts again at element 0.
TEST_F(ReturnTest, ReturnedRowsGrowTheArraysInOrder) {
    Params params = returningParams();
    auto s = openUpdate(params);
    execute(*s, params, {"1", "3", "2"});
    EXPECT_EQ(Strings({"1", "2", "3", "4", "5"}), params.returned(0 + 1));
    EXPECT_EQ(Strings({"a", "<null>", "c", "d", "e"}), params.returned(2));
    EXPECT_GE(params[1]._maxValues, 5);
    EXPECT_GE(params[2]._nbInfos, 5);
    // Every row has its own slots: present values carry their own length.
    EXPECT_EQ(0, params[2]._indp[4]);
    EXPECT_EQ(1u, params[2]._lengths4[4]);
    EXPECT_EQ(0, params[2]._rcodes[4]);

    execute(*s, params, {"2"});
    EXPECT_EQ(Strings({"4", "5"}), params.returned(1));
    EXPECT_EQ(Strings({"d", "e"}), params.returned(2));
}

// The lines of the output callback that show at the lowest trace level.
TEST_F(ReturnTest, GrowthTraces) {
    Params params = returningParams();
    auto s = openUpdate(params);
    Settings::_debugLevel = 1;
    std::string text;
    {
        testsupport::CaptureStderr err;
        execute(*s, params, {"1", "3", "2"});
        text = err.text();
    }
    Settings::_debugLevel = 0;
    const std::string first = "[BindedStmtReturn::cbf_get_data] oci_attr_rows_return\n"
                              "[BindedStmtReturn::cbf_get_data] dynamic reallocation : 3\n";
    const std::string third = "[BindedStmtReturn::cbf_get_data] oci_attr_rows_return\n"
                              "[BindedStmtReturn::cbf_get_data] dynamic reallocation : 5\n";
    EXPECT_EQ(first + first + third + third, text);
}

// A growth that cannot be allocated stops the execution with an error
// and counts no value for the row that had no place.
TEST_F(ReturnTest, FailedGrowthStopsTheRowAndCountsNothing) {
    Params params = returningParams();
    auto s = openUpdate(params);
    {
        nothrowfailure::Scope failNext(0);
        execute(*s, params, {"1"}, 1);
    }
    int row = -1, code = 0, native = 0;
    char text[DbError::MESSAGE_SIZE], nativeText[DbError::MESSAGE_SIZE];
    ASSERT_EQ(1, s->getError(0, &row, &code, text, &native, nativeText));
    EXPECT_EQ(0, row);
    EXPECT_EQ(24343, native) << nativeText;  // the callback's error
    EXPECT_EQ(0, params[1].getNbValues());
    EXPECT_EQ(0, params[2].getNbValues());
    EXPECT_EQ(2, params[1]._maxValues);
    // The statement still works once memory is back.
    execute(*s, params, {"1"});
    EXPECT_EQ(Strings({"1", "2", "3"}), params.returned(1));
}

// Statements opened, re-opened, freed, reconnected and destroyed leave no
// record behind, and each open statement has exactly one per RETURNING
// parameter.
TEST_F(ReturnTest, RecordsFollowTheBindsOfTheirStatement) {
    const size_t before = records();
    std::vector<std::unique_ptr<Params>> arrays;
    std::vector<std::unique_ptr<BindedStmtReturn>> statements;
    for (int i = 0; i < 6; ++i) {
        arrays.emplace_back(new Params(returningParams()));
        statements.push_back(openUpdate(*arrays.back()));
    }
    EXPECT_EQ(before + 12, records());

    // A statement without RETURNING parameter adds none.
    Params plain({{"G", 11, 1}});
    plain.fill(0, {"1"});
    BindedStmtReturn noReturn(*c, "update r set grp = grp where grp = :G");
    noReturn._bindByName = 1;
    ASSERT_EQ(1, noReturn.openWithParams(1, plain.get()));
    EXPECT_EQ(before + 12, records());

    // Re-opened: the records of the new binds replace those of the old ones.
    for (int i = 0; i < 6; i += 2)
        ASSERT_EQ(1, statements[i]->openWithParams(3, arrays[i]->get()));
    EXPECT_EQ(before + 12, records());
    // Freed: the binds went, so did their records.
    ASSERT_EQ(1, statements[1]->stmtFree());
    EXPECT_EQ(before + 10, records());
    // A re-opening that fails forgets the parameters and their records.
    statements[3]->setSqlStatement("");
    EXPECT_EQ(0, statements[3]->openWithParams(3, arrays[3]->get()));
    EXPECT_EQ(before + 8, records());
    for (int i : {0, 2, 4, 5})
        for (int p : {1, 2})
            EXPECT_EQ(&(*arrays[static_cast<size_t>(i)])[p],
                      BindedStmtReturn::findReturningParameter((*arrays[static_cast<size_t>(i)])[p]._bindp)
                          ->parameter);

    // A new session: the open statements bind dynamically again (both
    // events are delivered, so twice) and still return their rows.
    breakAndReconnect();
    EXPECT_EQ(before + 8, records());
    execute(*statements[0], *arrays[0], {"2"});
    EXPECT_EQ(Strings({"4", "5"}), arrays[0]->returned(1));

    statements.clear();
    EXPECT_EQ(before, records());
}

// The table's own operations: an add replaces a record of the same handle
// (a client may hand a freed handle out again), and a parameter removes
// only its own record.
TEST_F(ReturnTest, AddReplacesAndRemoveTakesOnlyItsOwnRecord) {
    BindParameter older, newer;
    OCIBind* handle = reinterpret_cast<OCIBind*>(0x5eed);
    older._bindp = newer._bindp = handle;
    const size_t before = records();
    ReturningParam* first = BindedStmtReturn::addReturningParameter(1, older, nullptr);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, BindedStmtReturn::findReturningParameter(handle));
    ReturningParam* second = BindedStmtReturn::addReturningParameter(2, newer, c->_errhp);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(second, BindedStmtReturn::findReturningParameter(handle));
    EXPECT_EQ(2u, second->position);
    EXPECT_EQ(&newer, second->parameter);
    EXPECT_EQ(c->_errhp, second->errorHandle);
    EXPECT_EQ(before + 1, records());

    BindedStmtReturn::removeReturningParameter(older);
    EXPECT_EQ(second, BindedStmtReturn::findReturningParameter(handle));
    BindedStmtReturn::removeReturningParameter(newer);
    EXPECT_EQ(nullptr, BindedStmtReturn::findReturningParameter(handle));
    EXPECT_EQ(before, records());
}

// Statements of several threads add, find and remove records at once.
TEST_F(ReturnTest, TableOperationsFromSeveralThreads) {
    const size_t before = records();
    const int kThreads = 4, kRounds = 2000;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            BindParameter p;
            for (int i = 0; i < kRounds; ++i) {
                p._bindp = reinterpret_cast<OCIBind*>(static_cast<uintptr_t>(0x10000 * (t + 1) + i));
                ReturningParam* added = BindedStmtReturn::addReturningParameter(i, p, nullptr);
                if (BindedStmtReturn::findReturningParameter(p._bindp) != added) ++wrong;
                BindedStmtReturn::removeReturningParameter(p);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(before, records());
}

// The output callback refuses a row it cannot place, and counts none; the
// input callback sends nothing.
TEST_F(ReturnTest, CallbacksAnswers) {
    BindParameter p("RID", SQLT_STR, 11, 1);
    p._bindp = reinterpret_cast<OCIBind*>(0xb1d);
    ReturningParam* record = BindedStmtReturn::addReturningParameter(4, p, c->_errhp);
    ASSERT_NE(nullptr, record);
    ReturningParam otherPosition{5, &p, c->_errhp};

    struct Case {
        const char* what;
        void* context;
        OCIBind* handle;
        bool nullParameter;
    };
    const Case cases[] = {{"unknown handle", record, reinterpret_cast<OCIBind*>(0xdead), false},
                          {"other position", &otherPosition, p._bindp, false},
                          {"null parameter", record, p._bindp, true},
                          {"no place for the row", record, p._bindp, false}};
    p.setNbValues(1);  // the one value slot is taken
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        record->parameter = k.nullParameter ? nullptr : &p;
        void* buffer = nullptr;
        ub4* length = nullptr;
        ub1 piece = 9;
        void* indicator = nullptr;
        ub2* rcode = nullptr;
        EXPECT_EQ(OCI_ERROR, BindedStmtReturn::cbf_get_data(k.context, k.handle, 0, 1, &buffer,
                                                            &length, &piece, &indicator, &rcode));
        EXPECT_EQ(nullptr, buffer);
        EXPECT_EQ(1, p.getNbValues());
    }
    record->parameter = &p;
    BindedStmtReturn::removeReturningParameter(p);

    void* buffer = &p;
    ub4 length = 7;
    ub1 piece = 9;
    void* indicator = &p;
    EXPECT_EQ(OCI_CONTINUE, BindedStmtReturn::cbf_no_data(nullptr, p._bindp, 0, 0, &buffer, &length,
                                                          &piece, &indicator));
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(0u, length);
    EXPECT_EQ(OCI_ONE_PIECE, piece);
    EXPECT_EQ(nullptr, indicator);
}

// Each RETURNING parameter is bound dynamically after the binds, with its
// record as the context of both callbacks.
TEST_F(ReturnTest, OpeningBindsReturningParametersDynamically) {
    Params params = returningParams();
    startJournal();
    auto s = openUpdate(params);
    std::vector<std::string> entries = calls();
    EXPECT_EQ(3, countOf(entries, "OCIBindByName"));
    EXPECT_EQ(2, countOf(entries, "OCIBindDynamic"));
    EXPECT_EQ("OCIBindDynamic", entries.back());
    for (int p : {1, 2}) {
        ReturningParam* record = BindedStmtReturn::findReturningParameter(params[p]._bindp);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(static_cast<unsigned>(p), record->position);
        EXPECT_EQ(c->_errhp, record->errorHandle);
    }
    EXPECT_EQ(nullptr, BindedStmtReturn::findReturningParameter(params[0]._bindp));
}

}  // namespace
