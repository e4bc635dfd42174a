// The "pg" commands: the command table, the steps every command procedure
// shares, and the simple commands.
#include "dbase.h"

#include <string>

#include "DBAccessTcl.h"
#include "Settings.h"
#include "krnlCrypt.h"

int utfFlag = 0;

namespace {

// One run of a "pg" command: its result text, its failure flag and its entry
// and exit trace lines.  Results grow as needed: a long message word or a
// long word to scramble is never cut.
class PgCall {
public:
    PgCall(Tcl_Interp* interp, const char* proc)
        : _interp(interp), _tag(std::string("[") + proc + "()]") {
        TRACE(2) << _tag;
    }

    std::string& text() { return _text; }

    // The text after the prefix, as a failure.
    int fail(const std::string& text) {
        _text += text;
        _failed = true;
        return finish();
    }

    // Hands the result to Tcl, writes the exit line and answers TCL_OK or
    // TCL_ERROR.
    int finish() {
        Tcl_SetResult(_interp, const_cast<char*>(_text.c_str()), TCL_VOLATILE);
        TRACE(2) << _tag << " returns " << _failed << " Msg=" << _text;
        return _failed ? TCL_ERROR : TCL_OK;
    }

private:
    Tcl_Interp* _interp;
    std::string _tag;
    std::string _text;
    bool _failed = false;
};

// "pgcrypt" and "pgdecrypt": the word scrambled or unscrambled in place in a
// copy with room for twice its length.
int scrambleCommand(Tcl_Interp* interp, int argc, const char* argv[], const char* proc,
                    long (*scramble)(char*)) {
    PgCall call(interp, proc);
    if (argc != 2) return call.fail("wrong number of arguments, string expected ");
    std::string& text = call.text();
    text = argv[1];
    const size_t length = text.size();
    text.resize(2 * length + 1, '\0');
    scramble(&text[0]);
    text.resize(text.find('\0'));
    return call.finish();
}

struct PgCommand {
    const char* name;
    Tcl_CmdProc* proc;
};

// The "pg" commands in registration order.
const PgCommand dbTclList[] = {
    {"pgcrypt", dbCrypt},
    {"pgdecrypt", dbDecrypt},
};

}  // namespace

extern "C" {

int Quorvan_Init(Tcl_Interp* interp) {
    // Every Tcl call goes through the loading interpreter's stub table.
    if (!Tcl_InitStubs(interp, "8.6", 0)) return TCL_ERROR;
    if (int status = tclinit(interp)) return status;
    return DBAccessTcl_Init(interp);
}

int tclinit(Tcl_Interp* interp) {
    for (const PgCommand& command : dbTclList)
        Tcl_CreateCommand(interp, command.name, command.proc, nullptr, nullptr);
    return 0;
}

// pgcrypt string
int dbCrypt(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return scrambleCommand(interp, argc, argv, "dbCrypt", krnlCryptString);
}

// pgdecrypt string
int dbDecrypt(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return scrambleCommand(interp, argc, argv, "dbDecrypt", krnlDecryptString);
}

}
