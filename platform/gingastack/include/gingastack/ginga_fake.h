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

/* Plays one notification with the caller's data on the fake's own thread
 * and waits for it; pointers reach the handler as given (null included),
 * records in the stack's layout. The handler's result (0 for handlers that
 * return none), -1 when no handler is registered. */
int ginga_fake_emit_app_list(int e_cond, unsigned count, void *records);
int ginga_fake_emit_app_stat(const char *id, int e_cond);
int ginga_fake_emit_aud_cfg(void *record);
int ginga_fake_emit_svc_change(void *record);
int ginga_fake_emit_resume(void);
int ginga_fake_emit_dialog(const char *name, unsigned char enable, const char *data, unsigned type);
int ginga_fake_emit_ws_list(unsigned count, void *records);

/* What c_ginga_get_app_list2 answers from now on: it writes the first
 * records (n of them, at most its capacity) and sets the count to
 * reported, which may say more than it wrote. */
void ginga_fake_set_app_list(const void *records, unsigned n, unsigned reported);
/* The middleware state that c_ginga_get_state answers. */
void ginga_fake_set_state(int state);
/* Called with the entry point's name at the start of every entry-point
 * call, on the caller's thread (null: none). */
void ginga_fake_set_hook(void (*hook)(const char *name));

typedef size_t (*ginga_fake_journal_fn)(char *, size_t);
typedef void (*ginga_fake_clear_fn)(void);
typedef void (*ginga_fake_set_result_fn)(const char *, int);
typedef int (*ginga_fake_emit_fn)(const char *);
typedef int (*ginga_fake_emit_app_list_fn)(int, unsigned, void *);
typedef int (*ginga_fake_emit_app_stat_fn)(const char *, int);
typedef int (*ginga_fake_emit_record_fn)(void *);
typedef int (*ginga_fake_emit_resume_fn)(void);
typedef int (*ginga_fake_emit_dialog_fn)(const char *, unsigned char, const char *, unsigned);
typedef int (*ginga_fake_emit_ws_list_fn)(unsigned, void *);
typedef void (*ginga_fake_set_app_list_fn)(const void *, unsigned, unsigned);
typedef void (*ginga_fake_set_state_fn)(int);
typedef void (*ginga_fake_set_hook_fn)(void (*)(const char *));

#ifdef __cplusplus
}
#endif
