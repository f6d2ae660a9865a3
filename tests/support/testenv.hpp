// SPDX-License-Identifier: Apache-2.0
#pragma once
// Facts about the test servers, from the environment that tests/env/with-env
// sets up. A missing fact fails the test rather than skipping it.
#include <string>

#include "pg/conn.hpp"

namespace testenv {

// The value of an environment variable the fixture must have set.
std::string fact(const char* name);

// Superuser settings for the primary over TCP (127.0.0.1) or its Unix socket.
pg::ConnConfig primaryTcp();
pg::ConnConfig primarySocket();

}  // namespace testenv
