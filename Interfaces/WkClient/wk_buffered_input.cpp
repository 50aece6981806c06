/*
 * Reads from one socket through a fixed 1024-byte buffer, where readPos..endPos marks the unread
 * bytes. refill resets both pointers and does one timed socket read. read_line and read_exact
 * drain the buffer first and refill only when it is empty, so bytes left over from one call go to
 * the next. read_header builds a whole header block from successive read_line calls into one
 * destination. read_available takes what is buffered and then makes at most one socket read
 * straight into the caller's memory, bypassing the buffer.
 */
#include "wk_buffered_input.h"

#include "wk_alloc.h"
#include "wk_log.h"
#include "wk_socket.h"
#include "wk_status.h"

#include <cstring>

namespace {

// Called only when the buffer is empty. The pointers are reset first, so after a failure or end of
// file the reader is empty rather than pointing at stale bytes. A read returning zero becomes end
// of file and a negative one becomes a system failure.
int refill(WkBufferedInput *reader)
{
    reader->readPos = reader->endPos = reader->buffer;
    int n = wk_socket_read(reader->timeoutMs, reader->socket, reader->buffer, WK_BUFFERED_INPUT_SIZE);
    if (n < 0)
        return WK_SYSTEM;
    if (n == 0)
        return WK_END_OF_FILE;
    reader->endPos = reader->buffer + n;
    return WK_OK;
}

// A line shorter than the tail never matches.
bool ends_with(const char *line, int length, const char *tail, int tailLength)
{
    return length >= tailLength && memcmp(line + length - tailLength, tail, tailLength) == 0;
}

} // namespace

// The reader starts empty (readPos == endPos), so its first read refills. wk_buffered_input_free
// only releases the memory: the reader never closes the socket.
int wk_buffered_input_new(WkBufferedInput **out, int socket, int timeoutMs)
{
    if (!out || socket < 0) {
        WK_LOG_ERROR_AT("wk_buffered_input_new: bad parameter");
        return WK_BAD_PARAMETER;
    }
    auto *reader = static_cast<WkBufferedInput *>(wk_calloc(sizeof(WkBufferedInput)));
    if (!reader)
        return WK_OUT_OF_MEMORY;
    reader->socket = socket;
    reader->timeoutMs = timeoutMs;
    reader->readPos = reader->endPos = reader->buffer;
    *out = reader;
    return WK_OK;
}

void wk_buffered_input_free(WkBufferedInput **reader)
{
    if (!reader)
        return;
    wk_free(*reader);
    *reader = nullptr;
}

int wk_buffered_input_set_timeout(WkBufferedInput *reader, int timeoutMs)
{
    if (!reader) {
        WK_LOG_ERROR_AT("wk_buffered_input_set_timeout: bad parameter");
        return WK_BAD_PARAMETER;
    }
    reader->timeoutMs = timeoutMs;
    return WK_OK;
}

// room keeps one byte for the terminator, so a capacity of 1 stores nothing and returns 20.
// Example: capacity 5 with "abcdef\n" buffered stores "abcd" with a length of 4 and status 20, and
// "ef\n" stays in the reader for the next call. When a refill fails, the bytes already stored are
// kept and its status is returned.
int wk_buffered_input_read_line(char *dest, WkBufferedInput *reader, int *capacityInLengthOut)
{
    if (!dest || !reader || !capacityInLengthOut || *capacityInLengthOut < 1) {
        WK_LOG_ERROR_AT("wk_buffered_input_read_line: bad parameter");
        return WK_BAD_PARAMETER;
    }
    const int room = *capacityInLengthOut - 1;
    int stored = 0;
    // Stays the result only when the loop ends by filling room; a found newline or a failed refill
    // replaces it.
    int st = WK_OUTPUT_BUFFER_FULL;
    while (stored < room) {
        if (reader->readPos == reader->endPos) {
            int rc = refill(reader);
            if (rc) {
                st = rc;
                break;
            }
        }
        int available = static_cast<int>(reader->endPos - reader->readPos);
        int take = available < room - stored ? available : room - stored;
        // The search covers only the bytes that fit, so a newline just past room is left for the
        // next call.
        const char *newline = static_cast<const char *>(memchr(reader->readPos, '\n', take));
        if (newline)
            take = static_cast<int>(newline - reader->readPos) + 1;
        memcpy(dest + stored, reader->readPos, take);
        reader->readPos += take;
        stored += take;
        if (newline) {
            st = WK_OK;
            break;
        }
    }
    dest[stored] = '\0';
    *capacityInLengthOut = stored;
    return st;
}

// Each line lands right after the previous one, so dest holds the block contiguously. The first
// line can never end the block because previous is still null. A failure of any line, including a
// full destination (20), returns at once, with the length counting what was stored so far.
int wk_buffered_input_read_header(WkBufferedInput *reader, char *dest, int *capacityInLengthOut)
{
    if (!dest || !reader || !capacityInLengthOut || *capacityInLengthOut < 1) {
        WK_LOG_ERROR_AT("wk_buffered_input_read_header: bad parameter");
        return WK_BAD_PARAMETER;
    }
    const int capacity = *capacityInLengthOut;
    int used = 0;
    const char *previous = nullptr;
    int previousLength = 0;
    dest[0] = '\0';
    for (;;) {
        // Each line goes into the space left; a line never fills it, so at least
        // the terminator's byte remains for the next one.
        int length = capacity - used;
        char *line = dest + used;
        int st = wk_buffered_input_read_line(line, reader, &length);
        used += length;
        if (st) {
            *capacityInLengthOut = used;
            return st;
        }
        // A bare "\n" after a line ending in "\r\n" also satisfies the first test, because that
        // line ends in "\n" too.
        if (previous && ((length == 1 && line[0] == '\n' && ends_with(previous, previousLength, "\n", 1)) ||
                         (length == 2 && line[0] == '\r' && line[1] == '\n' &&
                          ends_with(previous, previousLength, "\r\n", 2))))
            break;
        previous = line;
        previousLength = length;
    }
    *capacityInLengthOut = used;
    return WK_OK;
}

// A count of 0 returns 0 without reading. Bytes delivered before a failed refill are consumed from
// the reader and reported in the count.
int wk_buffered_input_read_exact(WkBufferedInput *reader, void *dest, int *countInOut)
{
    if (!reader || !dest || !countInOut || *countInOut < 0) {
        WK_LOG_ERROR_AT("wk_buffered_input_read_exact: bad parameter");
        return WK_BAD_PARAMETER;
    }
    char *out = static_cast<char *>(dest);
    const int wanted = *countInOut;
    int delivered = 0;
    while (delivered < wanted) {
        if (reader->readPos == reader->endPos) {
            int st = refill(reader);
            if (st) {
                *countInOut = delivered;
                return st;
            }
        }
        int available = static_cast<int>(reader->endPos - reader->readPos);
        int take = available < wanted - delivered ? available : wanted - delivered;
        memcpy(out + delivered, reader->readPos, take);
        reader->readPos += take;
        delivered += take;
    }
    *countInOut = delivered;
    return WK_OK;
}

// Copies from the buffer without refilling it; any shortfall is read straight into dest. Example:
// 10 bytes buffered, a count of 100 and a time-out of -1 copy 10 bytes, then make one socket read
// of at most 90 bytes that waits at most 20 ms. A count of 0 returns 0 without reading.
int wk_buffered_input_read_available(WkBufferedInput *reader, void *dest, int *countInOut)
{
    if (!reader || !dest || !countInOut || *countInOut < 0) {
        WK_LOG_ERROR_AT("wk_buffered_input_read_available: bad parameter");
        return WK_BAD_PARAMETER;
    }
    char *out = static_cast<char *>(dest);
    const int wanted = *countInOut;
    int available = static_cast<int>(reader->endPos - reader->readPos);
    int delivered = available < wanted ? available : wanted;
    memcpy(out, reader->readPos, delivered);
    reader->readPos += delivered;
    if (delivered < wanted) {
        // Nothing buffered: the reader's own wait. Something already in hand:
        // only a short look for more, so that a caller is not held back.
        int timeout = reader->timeoutMs;
        if (delivered > 0 && (timeout < 0 || timeout > 20))
            timeout = 20;
        int n = wk_socket_read(timeout, reader->socket, out + delivered, wanted - delivered);
        if (n < 0) {
            *countInOut = delivered;
            return WK_SYSTEM;
        }
        // A zero-byte read adds nothing; the result is end of file only if nothing at all was
        // delivered.
        delivered += n;
    }
    *countInOut = delivered;
    return delivered == 0 && wanted > 0 ? WK_END_OF_FILE : WK_OK;
}
