// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Certificates for HTTPS tests, made with the openssl program in a folder of the test's:
// ca.pem/ca.key (a certificate authority), server.pem/server.key (for 127.0.0.1, signed
// by it) and other.pem/other.key (a self-signed certificate of another name).

#include "support/TempFolder.h"

/// Makes the files in `folder`; false when openssl fails.
bool makeCertificates(const TempFolder& folder);
