/* The C interface of an insurance centre's client library.
 *
 * The component binds the library at run time (dlopen) and looks up each of
 * the nine functions below by name on its first call.  A hospital plugs in
 * its own centre by building a shared library that exports these functions
 * with C linkage and configuring its path (see docs/centre.md).
 *
 * Conventions
 *  - Every text crosses as a NUL-terminated string in the host's ANSI code
 *    page (GBK).
 *  - Output buffers of the five-string form (status, data, message) are
 *    KV_CENTRE_OUTPUT_SIZE (90) bytes long, followed by one terminating NUL
 *    byte that the library never writes.  The caller fills the 90 bytes with
 *    blanks before the call and reads all 90 bytes back afterwards, NUL bytes
 *    included.  The library writes at most 90 bytes; it may end its text with
 *    a NUL byte (the text is then read up to that byte) or leave the caller's
 *    blanks after it.
 *  - Success is the status text "1".  A refusal is any other status, with
 *    the reason in the message output.
 *  - Array results (print lines, catalogue rows) are written into a buffer
 *    whose capacity the caller passes in *size.  The lines are joined by one
 *    LF byte and the whole is NUL-terminated.  On return *size holds the
 *    number of bytes needed, NUL included; when that exceeds the capacity
 *    the library writes nothing and the caller calls again with a buffer of
 *    that size.  The function's result is the number of lines, or a negative
 *    number when the centre refused.
 *  - The 16-bit result of the five-string functions is informational; the
 *    component stores it and never examines it, except for
 *    KV_CENTRE_UNAVAILABLE, by which a library reports that it does not
 *    offer the function at all: the component then treats the function as
 *    one that cannot be loaded.
 */
#ifndef KV_CENTRE_ABI_H
#define KV_CENTRE_ABI_H

#include <stdint.h>

#define KV_CENTRE_OUTPUT_SIZE 90
#define KV_CENTRE_UNAVAILABLE (-32768)

#ifdef __cplusplus
extern "C" {
#endif

/* Five-string form: transaction type and input in; status, data and message
 * out (90-byte buffers as above). */
typedef int16_t (*kv_centre_five_fn)(const char* type, const char* input,
                                     char* status, char* data, char* message);

/* of_readcardinf: card read (type "", input "").
 * of_approvetreat: chronic-disease approval (type "3").
 * of_registertreat: visit or admission registration (type "1" to "4").
 * of_balancefee: "2" pre-settle, "1" settle, "-1" reverse.
 * of_updatetreat: "4" discharge data, "-1" admission cancel. */
int16_t of_readcardinf(const char* type, const char* input, char* status, char* data, char* message);
int16_t of_approvetreat(const char* type, const char* input, char* status, char* data, char* message);
int16_t of_registertreat(const char* type, const char* input, char* status, char* data, char* message);
int16_t of_balancefee(const char* type, const char* input, char* status, char* data, char* message);
int16_t of_updatetreat(const char* type, const char* input, char* status, char* data, char* message);

/* Upload of fee lines: `count` slots, each a detail line or a null pointer
 * (an empty slot, skipped).  status, data and message are 90-byte outputs as
 * in the five-string form. */
typedef int16_t (*kv_centre_upload_fn)(const char* type, const char* const* lines, int32_t count,
                                       char* status, char* data, char* message);
int16_t of_insertfor_vb(const char* type, const char* const* lines, int32_t count,
                        char* status, char* data, char* message);

/* Outpatient print data: the print lines of a settled visit (array result). */
typedef int16_t (*kv_centre_print_fn)(const char* hospital, const char* serial,
                                      char* lines, int32_t* size);
int16_t of_mz_print(const char* hospital, const char* serial, char* lines, int32_t* size);
/* Inpatient print data: one print line of a settled stay (array result of at
 * most one line). */
int16_t of_zy_print(const char* hospital, const char* serial, char* line, int32_t* size);

/* Item catalogue query: catalogue rows changed in the range; message is a
 * 90-byte output, rows an array result. */
typedef int16_t (*kv_centre_query_fn)(const char* kind, const char* mode, const char* from,
                                      const char* to, char* message, char* rows, int32_t* size);
int16_t of_mitem_query(const char* kind, const char* mode, const char* from, const char* to,
                       char* message, char* rows, int32_t* size);

/* Optional, offered by the simulated centre only: a control command given as
 * argc UTF-8 words; the answer (UTF-8) is an array result.  Returns 0 when
 * the command succeeded. */
typedef int32_t (*kv_centre_control_fn)(int32_t argc, const char* const* argv,
                                        char* out, int32_t* size);

#ifdef __cplusplus
}
#endif

#endif
