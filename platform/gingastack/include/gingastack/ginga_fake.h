/* Control of the fake Ginga stack (libginga_sp_client.so), for tests: the
 * journal of every entry-point call, injected results and the emitters of
 * the stack's notifications. Tests reach these through dlsym on the library
 * the bridge opened. */
#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The journal as text, one line per call "name(arguments) = result\n";
 * texts copied, handlers and tags as addresses "0x..." ("0x0" for null).
 * Copies at most cap - 1 bytes and a terminator; returns the full length. */
size_t ginga_fake_journal(char *out, size_t cap);
/* Forgets the journal and the injected results; keeps the registrations. */
void ginga_fake_clear(void);
/* The named entry point answers result from now on (0 restores success);
 * a lifecycle call with a non-zero result answers its handler b_ok = 0. */
void ginga_fake_set_result(const char *name, int result);
/* Runs one notification on the fake's own thread and waits for it. Names:
 * app_list, app_list_null, app_list_over, app_stat, app_stat_null,
 * app_stat_unterminated, aud_cfg, aud_cfg_null, svc_change, svc_change_null,
 * vid_resize, resume, ott, sc, dialog, dialog_null, dialog_unterminated,
 * ws_list, ws_list_null, ws_list_over, ws_list_unterminated, state.
 * 0 when the handler was registered and called, -1 otherwise. */
int ginga_fake_emit(const char *which);

typedef size_t (*ginga_fake_journal_fn)(char *, size_t);
typedef void (*ginga_fake_clear_fn)(void);
typedef void (*ginga_fake_set_result_fn)(const char *, int);
typedef int (*ginga_fake_emit_fn)(const char *);

#ifdef __cplusplus
}
#endif
