// Control of the stand-in link client inside libqvd_q5mhal.so (not part of
// the HAL's own interface): where the companion test service listens and how
// long a call waits for its answer.
#pragma once

extern "C" {

// Socket of the companion for link objects created from now on; null goes
// back to $ZLINKCOMP_SOCKET, else "/tmp/zlinkcomp.sock".
__attribute__((visibility("default"))) void q5m_standin_zlink_set_socket_path(const char* path);
// Bound of every wait for an answer, in milliseconds (default 30000; values
// below 1 restore it).
__attribute__((visibility("default"))) void q5m_standin_zlink_set_reply_timeout_ms(int ms);
// Bound of the wait for a running invoke handler when a link object is
// deleted (default 2000 ms); the object's dispatcher is left to finish on its
// own after that.
__attribute__((visibility("default"))) void q5m_standin_zlink_set_delete_wait_ms(int ms);

}
