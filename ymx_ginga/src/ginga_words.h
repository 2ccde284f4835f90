// The commands as a client's request carries them: every enumeration
// argument is the 32-bit word that came, compared with the enumeration's
// values where it is used and passed on to the stack as the word, so a
// value the enumeration does not name is never held in one. The function
// API's entry points take the enumerations and come here.
#pragma once
#include <cstdint>

#include "ymx_ginga/ymx_ginga_api.h"

fpi_error ginga_send_state_word(int32_t state);
fpi_error ginga_send_network_event_word(int32_t networkEvent);
fpi_error ginga_set_country_word(int32_t country);
fpi_error ginga_send_key_event_word(int32_t key, int keyCode, int32_t keyType);
fpi_error ginga_set_app_dialog_confirm_word(int32_t ackType, int32_t confirm);
fpi_error ginga_set_web_client_word(char* uuid, int32_t state);
