// Inside the WTLS layer: what the handle service (wtls_server.cpp) and the secure connection
// control (wtls_control.cpp) share. UI task.
#pragma once

#include <cstdint>

#include "wap/wtls/wtls_server.h"

// Messages out: to a user (CL_SEND_RESP), to WDP (the connection's reference, or resource 38).
void wtls_to_user(Object* to, std::uint8_t* payload);
void wtls_to_wdp(WtlsConnection* c, std::uint8_t* payload);

// A fresh security context for the connection, told the handle and the length-field rule.
void wtls_connection_new_context(WtlsConnection* c);
void wtls_connection_destroy(WtlsConnection* c);
void wtls_stop_retransmission(WtlsConnection* c);
// Fails the handshake under way by state (create, commit or authenticate failure), then
// invalidates the peer record and resets the connection.
void wtls_fail_connection(WtlsConnection* c, std::uint8_t code, std::uint8_t type);
// Sends the deferred address change once the connection has no node left.
void wtls_address_change_continue(WtlsConnection* c);
void wtls_move_to_address_change(WtlsConnection* c);

void wtls_on_create(Object* sender, const std::uint8_t* payload);
void wtls_on_commit(Object* sender, const std::uint8_t* payload);
void wtls_on_param_get_resp(const std::uint8_t* payload);
void wtls_on_unitdata_req(Object* sender, const std::uint8_t* payload);
void wtls_on_unitdata_ind(const std::uint8_t* payload);
void wtls_on_unitdata_ok(const std::uint8_t* payload);
void wtls_on_unitdata_fail(const std::uint8_t* payload);
void wtls_on_data_sent(const std::uint8_t* payload);
void wtls_on_error_ind(const std::uint8_t* payload);
void wtls_on_timer(std::uint16_t id, std::uint8_t tag);
