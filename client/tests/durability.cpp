// How a session's commits reach the disk: FULL by default (a commit that
// returned survives a power failure), the level $OCILITE_SYNCHRONOUS names
// otherwise.  Run once per setting (durability.cmake); each run is told the
// level SQLite must report in $DURABILITY_EXPECTED.
#include "OciTest.h"

#include <sqlite3.h>

#include <vector>

using namespace ocitest;

namespace {
class Durability : public SessionTest {};

// The connections to sequence files opened while recording (one SQLite
// library serves the whole process, the client included).  Only these are
// kept: the session holds them open, unlike a connection that only checked
// a file.
std::vector<sqlite3*> sequenceFiles;
int recordConnection(sqlite3* db, char**, const sqlite3_api_routines*) {
    const std::string file = sqlite3_db_filename(db, "main");
    if (file.size() >= 4 && file.compare(file.size() - 4, 4, "-seq") == 0) sequenceFiles.push_back(db);
    return SQLITE_OK;
}

std::string synchronousLevel(sqlite3* db) {
    std::string level;
    sqlite3_exec(
        db, "pragma synchronous",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "";
            return 0;
        },
        &level, nullptr);
    return level;
}
}  // namespace

TEST_F(Durability, SessionsCommitAtTheConfiguredLevel) {
    const char* expected = std::getenv("DURABILITY_EXPECTED");
    ASSERT_NE(nullptr, expected);
    open("d.db");
    EXPECT_EQ(expected, s.value("pragma synchronous"));
    Session other(dir.file("d.db"));
    EXPECT_EQ(expected, other.value("pragma synchronous"));
}

// Sequence values are committed in a file of their own: a value handed out
// must not come again after a power failure either.
TEST_F(Durability, SequenceFilesCommitAtTheConfiguredLevel) {
    const char* expected = std::getenv("DURABILITY_EXPECTED");
    ASSERT_NE(nullptr, expected);
    sequenceFiles.clear();
    sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(recordConnection));
    open("q.db", {"create sequence q"});
    EXPECT_EQ("1", s.value("select q.nextval from dual"));
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)(void)>(recordConnection));
    ASSERT_EQ(1u, sequenceFiles.size());
    EXPECT_EQ(expected, synchronousLevel(sequenceFiles[0]));
}
