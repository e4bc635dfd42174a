// Large-object transfers of the procedural interface: a file moved both
// ways, each transfer a transaction of its own that also ends the caller's,
// and the failures with their reports.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Ligne.h"
#include "lobSupport.h"
#include "procedural_support.h"

namespace {

using namespace proceduraltest;
using connexiontest::journal;
using connexiontest::journalText;
using connexiontest::reportIsEmpty;
using testsupport::patterned;
using testsupport::readFile;
using testsupport::writeFile;

std::unique_ptr<lobField> field(bool clob) {
    if (clob) return std::unique_ptr<lobField>(new clobField("DOCS", "C"));
    return std::unique_ptr<lobField>(new blobField("DOCS", "B"));
}

// iSetLOB or iGetLOB on the row of DOCS with the key.
int transfer(bool write, int h, lobField& f, const char* key, _execInfo* info = nullptr) {
    return (write ? iSetLOB : iGetLOB)(h, f, "ID", key, info);
}

// A connection handle h on a database whose table DOCS holds the rows 1 and
// 2 with empty large objects.
class ProceduralLob : public Procedural {
protected:
    void SetUp() override {
        Procedural::SetUp();
        h = open();
        ASSERT_GE(h, 0);
        for (const char* sql : {"create table docs (id number(10), b blob, c clob)",
                                "insert into docs values (1, empty_blob(), empty_clob())",
                                "insert into docs values (2, empty_blob(), empty_clob())"})
            ASSERT_EQ(0, iExecuteSQLStatement(h, sql, nullptr)) << sql;
    }

    bool inTransaction() { return connexionOf(h)->_inTransaction != 0; }

    int h = -1;
};

TEST_F(ProceduralLob, FileGoesInAndOutCommitted) {
    for (bool clob : {false, true}) {
        SCOPED_TRACE(clob ? "CLOB" : "BLOB");
        const std::string data = patterned(40000, clob);
        const std::string in = dir.file("in.dat"), out = dir.file("out.dat");
        writeFile(in, data);
        std::unique_ptr<lobField> writer = field(clob);
        writer->attachWithFile(in);
        _execInfo info = connexiontest::dirtyReport();
        const std::string hs = std::to_string(h);
        std::vector<std::string> lines =
            traced(3, [&] { EXPECT_EQ(0, iSetLOB(h, *writer, "ID", "1", &info)); });
        EXPECT_TRUE(contains(lines, "[iSetLOB] ('" + hs + "', columnKeyName 'ID', key '1')"));
        EXPECT_TRUE(contains(lines, "[iSetLOB] LOB updated !"));
        EXPECT_TRUE(contains(lines, "[iSetLOB] return 0"));
        EXPECT_TRUE(reportIsEmpty(info));
        EXPECT_FALSE(inTransaction());
        // Another session sees the content: it is committed.
        EXPECT_EQ(40000, committed(std::string("select length(") + (clob ? "c" : "b") +
                                   ") from docs where id = 1"));

        std::unique_ptr<lobField> reader = field(clob);
        reader->attachWithFile(out);
        lines = traced(3, [&] { EXPECT_EQ(0, iGetLOB(h, *reader, "ID", "1", nullptr)); });
        EXPECT_TRUE(contains(lines, "[iGetLOB] ('" + hs + "', columnKeyName 'ID', key '1')"));
        EXPECT_TRUE(contains(lines, "[iGetLOB] LOB exported !"));
        EXPECT_TRUE(contains(lines, "[iGetLOB] return 0"));
        EXPECT_TRUE(readFile(out) == data);
        EXPECT_FALSE(inTransaction());
    }
}

// A transaction that the caller opened ends with the transfer: committed
// when it succeeds, rolled back when it fails, a read as well as a write.
TEST_F(ProceduralLob, CallersTransactionEndsWithTheTransfer) {
    const struct {
        const char* name;
        std::function<int(lobField&)> transfer;
        long long kept;  // the caller's row after the transfer (committed)
    } cases[] = {
        {"write", [&](lobField& f) { return iSetLOB(h, f, "ID", "1", nullptr); }, 1},
        {"read", [&](lobField& f) { return iGetLOB(h, f, "ID", "1", nullptr); }, 1},
        {"failed write", [&](lobField& f) { return iSetLOB(h, f, "ID", "99", nullptr); }, 0},
        {"failed read", [&](lobField& f) { return iGetLOB(h, f, "ID", "99", nullptr); }, 0},
    };
    char buffer[100] = "some bytes";
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(0, iExecuteSQLStatement(h, "delete from docs where id = 3", nullptr));
        ASSERT_EQ(0, iBeginTransaction(h));
        ASSERT_EQ(0, iExecuteSQLStatement(
                         h, "insert into docs values (3, empty_blob(), empty_clob())", nullptr));
        blobField f("DOCS", "B");
        f.attachWithBuffer(buffer, sizeof buffer);
        EXPECT_EQ(k.kept ? 0 : -1, k.transfer(f));
        EXPECT_FALSE(inTransaction());
        EXPECT_EQ(k.kept, committed("select count(*) from docs where id = 3"));
        // The connection's own view: rolled back, not merely uncommitted.
        Ligne row;
        ASSERT_EQ(0, iCursorExecuteAndClose(
                         iDeclareCursor(h, "select count(*) from docs where id = 3"), &row));
        EXPECT_STREQ(k.kept ? "1" : "0", row(0));
    }
}

// A transfer whose final commit fails answers -1 and leaves nothing behind:
// its work and the caller's are rolled back, not left in the open
// transaction for the log-off to commit; the report holds the commit's
// error, which the roll-back wiped from the connection's record.
TEST_F(ProceduralLob, FailedCommitRollsTheTransferBack) {
    const std::string oldText = "قديم 旧值 पुराना старое 😀 𝄞";
    const std::string oldBytes("\x00\xff\x01 old", 8);
    const std::string in = dir.file("in.dat");
    for (bool clob : {false, true}) {
        writeFile(in, patterned(40000, clob));
        const std::string old = clob ? oldText : oldBytes;
        for (bool write : {true, false}) {
            SCOPED_TRACE(std::string(clob ? "CLOB " : "BLOB ") + (write ? "write" : "read"));
            std::string buffer = old;
            std::unique_ptr<lobField> f = field(clob);
            f->attachWithBuffer(&buffer[0], buffer.size());
            ASSERT_EQ(0, iSetLOB(h, *f, "ID", "1", nullptr));
            // The caller's own work, in the transaction that the transfer ends.
            ASSERT_EQ(0, iBeginTransaction(h));
            ASSERT_EQ(0, iExecuteSQLStatement(
                             h, "insert into docs values (3, empty_blob(), empty_clob())", nullptr));

            if (write) f->attachWithFile(in);
            ocilite_inject("OCITransCommit", 1, 1, OCI_ERROR, 1013, nullptr);
            _execInfo info = connexiontest::dirtyReport();
            EXPECT_EQ(-1, transfer(write, h, *f, "1", &info));
            EXPECT_EQ(1, info.nbRowErrors);
            EXPECT_EQ(1013, info.nativCode);
            EXPECT_NE(nullptr, std::strstr(info.nativMsg, "ORA-01013")) << info.nativMsg;
            EXPECT_FALSE(inTransaction());

            // A new session sees the row and the LOB as they were.
            ASSERT_EQ(0, iDisconnectFromDatabase(h));
            h = open();
            ASSERT_GE(h, 0);
            EXPECT_EQ(0, committed("select count(*) from docs where id = 3"));
            std::string read(old.size() + 16, 'x');
            std::unique_ptr<lobField> reader = field(clob);
            reader->attachWithBuffer(&read[0], read.size());
            ASSERT_EQ(0, iGetLOB(h, *reader, "ID", "1", nullptr));
            EXPECT_EQ(old + std::string(16, '\0'), read);
        }
    }
}

// The caller's field outlives the connection that a disconnect destroyed:
// it no longer transfers anything, and its end touches nothing of the gone
// connection.
TEST_F(ProceduralLob, FieldOutlivesADisconnectedConnection) {
    for (bool write : {true, false}) {
        SCOPED_TRACE(write ? "iSetLOB" : "iGetLOB");
        char buffer[16] = "some bytes";
        blobField f("DOCS", "B");
        f.attachWithBuffer(buffer, sizeof buffer);
        ASSERT_EQ(0, transfer(write, h, f, "1"));
        ASSERT_EQ(0, iDisconnectFromDatabase(h));
        EXPECT_FALSE(write ? f.writeToDB(nullptr) : f.loadFromDB(nullptr));
        EXPECT_EQ(-1, transfer(write, h, f, "1"));
        h = open();
        ASSERT_GE(h, 0);
    }
}

// No row for the key: -1 after a roll-back, one error in the report with the
// no-data texts, and the connection's own record empty.
TEST_F(ProceduralLob, MissingKey) {
    for (bool write : {true, false}) {
        SCOPED_TRACE(write ? "iSetLOB" : "iGetLOB");
        char buffer[16] = "";
        blobField f("DOCS", "B");
        f.attachWithBuffer(buffer, sizeof buffer);
        _execInfo info = connexiontest::dirtyReport();
        std::vector<std::string> lines = traced(3, [&] {
            EXPECT_EQ(-1, write ? iSetLOB(h, f, "ID", "99", &info) : iGetLOB(h, f, "ID", "99", &info));
        });
        EXPECT_TRUE(contains(lines, write ? "[iSetLOB] unable to locate/write LOB field"
                                          : "[iGetLOB] unable to locate/read LOB field"));
        EXPECT_TRUE(contains(lines, write ? "[iSetLOB] return -1" : "[iGetLOB] return -1"));
        EXPECT_EQ(1, info.nbRowErrors);
        EXPECT_EQ(0, info.nbImpacted);
        EXPECT_STREQ("Error - OCI_NODATA", info.nativMsg);
        int code = -1;
        EXPECT_EQ("", lastError(h, true, &code));
        EXPECT_EQ(0, code);
        EXPECT_FALSE(inTransaction());
    }
}

// An unknown handle: -1 before any client call, the report zeroed.
TEST_F(ProceduralLob, UnknownHandle) {
    const int bad = h == 999 ? 998 : 999;
    char buffer[16] = "";
    blobField f("DOCS", "B");
    f.attachWithBuffer(buffer, sizeof buffer);
    for (bool write : {true, false}) {
        SCOPED_TRACE(write ? "iSetLOB" : "iGetLOB");
        _execInfo info = connexiontest::dirtyReport();
        startJournal();
        std::vector<std::string> lines = traced(1, [&] {
            EXPECT_EQ(-1, write ? iSetLOB(bad, f, "ID", "1", &info) : iGetLOB(bad, f, "ID", "1", &info));
        });
        stopJournal();
        EXPECT_TRUE(contains(lines, std::string(write ? "[iSetLOB]" : "[iGetLOB]") +
                                        " Invalid connection id (" + std::to_string(bad) + ")"));
        EXPECT_TRUE(reportIsEmpty(info));
        EXPECT_TRUE(journal().empty()) << journalText();
    }
}

}  // namespace
