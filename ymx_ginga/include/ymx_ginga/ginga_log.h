/* The bridge's one logging form: every message goes under the platform's
 * module 245 at a level, to the console log at level + 1 when that log takes
 * the level, and to the file log at the level when the file log takes it.
 * Level 2 is the common one, 5 the stack's load failures, 3 the broadcast
 * lines, 0 the binder service's end-of-transaction lines. */
#pragma once
#include "povatv/ymx_tv.h"

#define YMX_GINGA_LOG_MODULE 245

#define GINGA_LOG(level, ...)                                                                        \
    do {                                                                                             \
        if (log_is_output(YMX_GINGA_LOG_MODULE, (level)))                                            \
            ymx_log_printfs("pova", log_get_cmd(YMX_GINGA_LOG_MODULE), (level) + 1, __VA_ARGS__);   \
        if (log_is_outfile(YMX_GINGA_LOG_MODULE, (level)))                                           \
            fpi_log_printf(log_get_cmd(YMX_GINGA_LOG_MODULE), (level), __VA_ARGS__);                 \
    } while (0)
