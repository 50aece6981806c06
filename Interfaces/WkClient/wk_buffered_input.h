// A buffered reader over one socket: cuts the byte stream into lines, header
// blocks and bodies. Every socket read waits at most the reader's time-out.
//
// Statuses: 0, 1 bad parameter, 2 out of memory, 7 socket failure,
// 19 end of file (peer closed or time-out), 20 destination full.
#pragma once

enum { WK_BUFFERED_INPUT_SIZE = 1024 };

struct WkBufferedInput {
    int socket;
    char buffer[WK_BUFFERED_INPUT_SIZE];
    char *readPos; // next unread byte
    char *endPos;  // one past the last valid byte
    int timeoutMs; // -1 waits without limit
};

int wk_buffered_input_new(WkBufferedInput **out, int socket, int timeoutMs);
// Frees the reader and clears the pointer; a null pointer is accepted.
void wk_buffered_input_free(WkBufferedInput **reader);
int wk_buffered_input_set_timeout(WkBufferedInput *reader, int timeoutMs);

// Copies bytes up to and including a "\n", or capacity-1 bytes (then 20).
// *capacityInLengthOut: the destination's size in, the bytes stored out; the
// destination is always zero-terminated.
int wk_buffered_input_read_line(char *dest, WkBufferedInput *reader, int *capacityInLengthOut);

// Reads lines until a header block ends: "\n" after a line ending in "\n", or
// "\r\n" after a line ending in "\r\n". The length out covers the whole block,
// blank line included.
int wk_buffered_input_read_header(WkBufferedInput *reader, char *dest, int *capacityInLengthOut);

// Reads exactly the count; the count out is what was delivered (also on error).
int wk_buffered_input_read_exact(WkBufferedInput *reader, void *dest, int *countInOut);

// Takes what is buffered and, if that is short of the count, one direct socket
// read. 19 when nothing at all was delivered.
int wk_buffered_input_read_available(WkBufferedInput *reader, void *dest, int *countInOut);
