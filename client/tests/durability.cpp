// How a session's commits reach the disk: FULL by default (a commit that
// returned survives a power failure), the level $OCILITE_SYNCHRONOUS names
// otherwise.  Run once per setting (durability.cmake); each run is told the
// level SQLite must report in $DURABILITY_EXPECTED.
#include "OciTest.h"

using namespace ocitest;

namespace {
class Durability : public SessionTest {};
}  // namespace

TEST_F(Durability, SessionsCommitAtTheConfiguredLevel) {
    const char* expected = std::getenv("DURABILITY_EXPECTED");
    ASSERT_NE(nullptr, expected);
    open("d.db");
    EXPECT_EQ(expected, s.value("pragma synchronous"));
    Session other(dir.file("d.db"));
    EXPECT_EQ(expected, other.value("pragma synchronous"));
}
