// The check of the server's certificate chain during the handshake. UI task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wap/wtls/wtls_cert.h"

// body: the certificate message's body {16-bit chain length, entries {type 1, certificate}}.
// `now` is the WTLS time the validity is compared with. WTLS_CERT_DONE with the first
// certificate in *first (the caller's, with its chain and trusted statuses), or 42, 43, 50.
std::uint8_t wtls_chain_check(const std::uint8_t* body, std::size_t length, std::uint32_t now, WtlsCertificate** first);
