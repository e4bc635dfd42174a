// Where the Tcl layer cuts a value longer than the room it goes into.  A cut
// inside a UTF-8 character would store bytes that are no text at all, so a
// text that is valid UTF-8 keeps only the characters that fit whole; any
// other bytes (another encoding, binary data) are cut at the room.
#ifndef QUORVAN_TEXTCUT_H
#define QUORVAN_TEXTCUT_H

#include <cstddef>

// How many of the `length` bytes of text are kept in `room` bytes: length
// when it fits.
size_t cutLength(const char* text, size_t length, size_t room);

#endif
