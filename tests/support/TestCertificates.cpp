// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestCertificates.h"

#include <cstdlib>
#include <string>

bool makeCertificates(const TempFolder& folder)
{
    // file("") yields the folder's own path, so the cd puts every file openssl writes into that
    // folder.
    const std::string dir = folder.file("");
    // The steps are joined by &&, so the first failing step ends the chain. The server key is
    // signed by the CA key, and san.ext adds IP:127.0.0.1. other is self-signed.
    const std::string commands =
        "cd '" + dir +
        "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
        "-subj '/CN=Zorvane Test CA' && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
        "-subj '/CN=127.0.0.1' && "
        "printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
        "-out server.pem -days 2 -extfile san.ext && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 "
        "-subj '/CN=other'";
    // All output is discarded. Only the shell's exit status counts, and zero means every step
    // succeeded.
    return std::system(("(" + commands + ") >/dev/null 2>&1").c_str()) == 0;
}
