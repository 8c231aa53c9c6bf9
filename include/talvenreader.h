// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
/*
 * TalvenReader: contact smart cards through card readers.
 *
 * An application names a reader, gets a 32-bit handle back from CT_open and
 * uses it with CT_reset, ICC_reset and ICC_tsi_api until CT_close. Reader
 * names pick the reader kind by their first characters:
 *
 *   "LINKSAFE..."  "QBX..."  "TR750P..."  "TR750..."  "RX200..."  USB HID readers
 *   "FILECARD<n>"                         a card whose ATR comes from the file
 *                                         CardImage<n> in the current directory
 *   anything else                         the device name of a serial port
 *                                         ("COM1", "/dev/ttyUSB0", ...)
 *
 * Threads: every function may be called from any thread at any time. Calls
 * on different readers run side by side; calls on one reader take turns,
 * one whole call at a time, and nothing more: between two calls of one
 * thread, another thread's call on the same reader may come. A sequence of
 * APDUs that belong together (SELECT, then READ BINARY of what it selected;
 * a GET CHALLENGE and the command that uses it) needs the application's own
 * lock around the whole sequence, or another thread's SELECT may come
 * between and the READ BINARY read another file. CT_close waits for a call
 * running on its reader; calls made after it returned answer 0x6201
 * (CT_close: -1). GetReaderStatus, DesEncrypt and DesDecrypt never wait for
 * a reader.
 *
 * Answers (serial and HID readers): a call returns a status word only when
 * the bytes are the device's answer to this very command; where the library
 * cannot be sure (a late answer, a frame sent twice, input nobody asked for)
 * the call fails with 0xFFFF and the line heals by itself. Bytes nobody asked
 * for that arrive while a command is in flight, before its own answer, can
 * still pass for it, and so can the answers after it while the application
 * calls again faster than the card answers, until it pauses longer than
 * that. A device is held by one reader of the process: a second CT_open of
 * it fails. docs/answers.md in the source tree has the rules and the bounds
 * of each call.
 *
 * The library has no settings but one: the environment variable TALVEN_TRACE,
 * read once at the first call, turns on a trace for diagnosing readers
 * ("stderr", or the path of a file to append to; unset or empty: off). It
 * logs opens, closes, every frame in hex, deadlines, discarded input and the
 * system's error codes, one whole line per event; DES is never traced.
 * docs/trace.md in the source tree describes the lines.
 */
#ifndef TALVENREADER_H
#define TALVENREADER_H

#include <stdint.h>

#if defined(_WIN32)
#define TALVEN_CALL __stdcall
#define TALVEN_API
#else
#define TALVEN_CALL
#define TALVEN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Nonzero: an open reader. 0: failure. Readers opened by different names
 * never share a handle (CT_open fails rather than hand one out twice); the
 * same FILECARD name opened twice gives two readers with one handle, and
 * every call reaches the one opened last. */
typedef uint32_t ReaderHandle;

/* Status words returned by CT_reset, ICC_reset and ICC_tsi_api. Any other
 * value is the status word SW1 SW2 that the terminal or card sent. */

/* Terminal or card answered 90 00. */
#define TALVEN_SW_SUCCESS 0x9000u
/* No open reader has the handle, or a required pointer is null. */
#define TALVEN_SW_NO_READER 0x6201u
/* No usable answer, a command length of 0 or above 255, or the answer does
 * not fit the buffer. */
#define TALVEN_SW_NO_ANSWER 0xFFFFu
/* File-backed card: no card image. */
#define TALVEN_SW_NO_CARD 0x6200u
/* File-backed card: image unreadable or ATR does not fit. */
#define TALVEN_SW_CARD_IMAGE_ERROR 0x6180u

/* Results of CT_close. */
#define TALVEN_CLOSE_OK 0
#define TALVEN_CLOSE_FAILED (-1) /* no such handle, or the device refused to close */

/* Results of GetReaderStatus. */
#define TALVEN_STATUS_WRITTEN 0
#define TALVEN_STATUS_NULL_ARGUMENT 10 /* name or status pointer null */
#define TALVEN_STATUS_NO_READER 20     /* empty name, or out of memory */

/* Reader status values written by GetReaderStatus. */
#define TALVEN_READER_PRESENT 100
#define TALVEN_READER_ABSENT 200
#define TALVEN_READER_UNDETERMINED 500 /* serial readers always; HID services unusable */

/* Ordinal 1. Closes the reader and forgets the handle.
 * Returns TALVEN_CLOSE_OK, or TALVEN_CLOSE_FAILED when no open reader has the
 * handle or its device refused to close (the reader then stays open). */
TALVEN_API int32_t TALVEN_CALL CT_close(ReaderHandle handle);

/* Ordinal 2. Opens the reader that the name designates and returns its handle,
 * or 0 when the name is null or empty, the reader cannot be opened, or memory
 * ran out. For "FILECARD<n>" the handle is the card number n plus 100 (modulo
 * 2^32; a card number of -100 therefore fails); without a file CardImage<n>
 * the reader opens with no card. The card image must lie in the current
 * directory: a suffix that is empty, contains a path separator ('/' or '\\',
 * on Windows also ':') or is longer than 502 characters designates no card
 * image: the open fails and GetReaderStatus reports the name absent, as it
 * does for a card number of -100. */
TALVEN_API ReaderHandle TALVEN_CALL CT_open(const char* name);

/* Ordinal 3. Resets the terminal (the reader itself).
 * Returns the terminal's status word, TALVEN_SW_NO_READER or TALVEN_SW_NO_ANSWER;
 * always TALVEN_SW_SUCCESS for a file-backed card. */
TALVEN_API uint32_t TALVEN_CALL CT_reset(ReaderHandle handle);

/* Ordinal 4. out = DES decryption of the 8-byte block in under the 8-byte key
 * (parity bits ignored). in and out may overlap. Null pointers: nothing happens. */
TALVEN_API void TALVEN_CALL DesDecrypt(uint8_t* out, const uint8_t* in, const uint8_t* key);

/* Ordinal 5. out = DES encryption of in under key, as DesDecrypt. */
TALVEN_API void TALVEN_CALL DesEncrypt(uint8_t* out, const uint8_t* in, const uint8_t* key);

/* Ordinal 6. Tells whether a reader of that name is present, without opening
 * it, by writing TALVEN_READER_PRESENT, _ABSENT or _UNDETERMINED to *status.
 * Returns TALVEN_STATUS_WRITTEN, TALVEN_STATUS_NULL_ARGUMENT or
 * TALVEN_STATUS_NO_READER (nothing is written then). */
TALVEN_API int32_t TALVEN_CALL GetReaderStatus(const char* name, int32_t* status);

/* Ordinal 7. Resets the card. *atrLen holds the capacity of atr on entry and
 * the ATR length on return. Returns the status word (TALVEN_SW_SUCCESS), or
 * TALVEN_SW_NO_READER (unknown handle; null pointer on a hardware reader),
 * TALVEN_SW_NO_ANSWER (no answer, or an ATR longer than the capacity: *atrLen
 * becomes 0), TALVEN_SW_NO_CARD or TALVEN_SW_CARD_IMAGE_ERROR (file-backed
 * card; atrLen and atr unchanged). */
TALVEN_API uint32_t TALVEN_CALL ICC_reset(ReaderHandle handle, uint8_t* atrLen, uint8_t* atr);

/* Ordinal 8. Sends one command APDU of cmdLen bytes, 1 to 255 (what one frame
 * of the reader carries), and receives the answer. *respLen holds the
 * capacity of resp on entry and the number of data bytes on return. A bare
 * 61 xx answer is followed by GET RESPONSE automatically. Returns the card's
 * status word, or, checked in this order:
 * - TALVEN_SW_NO_READER: no open reader has the handle;
 * - TALVEN_SW_NO_ANSWER: cmdLen is 0 or above 255. Nothing is sent, not even
 *   a part of the command, *respLen and resp stay unchanged, and the trace
 *   says why;
 * - TALVEN_SW_NO_READER: cmd, respLen or resp is null; nothing is sent or
 *   changed;
 * - TALVEN_SW_NO_ANSWER with *respLen = 0: no usable answer, or an answer
 *   longer than the capacity; and always for a file-backed card, which
 *   exchanges no APDUs (it sets *respLen to 0 and leaves resp unchanged).
 * Past the first three, on every reader kind, *respLen on return is the
 * number of data bytes in resp: 0 unless the status word came with data. */
TALVEN_API uint32_t TALVEN_CALL ICC_tsi_api(ReaderHandle handle, uint32_t cmdLen,
                                            const uint8_t* cmd, uint8_t* respLen, uint8_t* resp);

#ifdef __cplusplus
}
#endif

#endif /* TALVENREADER_H */
