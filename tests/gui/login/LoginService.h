// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The login and statistics services on loopback for the login window's tests: every login
// answered with one reply and status, the client pointed at them, the bodies posted kept.

#include <chrono>
#include <string>

#include <QByteArray>
#include <QList>

#include <httplib.h>

#include "core/common/Settings.h"
#include "core/platform/Thread.h"
#include "support/ScriptedServer.h"

/// The maker's login and statistics services on loopback, with the client pointed at
/// them. Every login is answered with `reply`.
class LoginService
{
public:
    explicit LoginService(const std::string& reply, int status = 200)
    {
        m_server.Post("/Login",
                      [reply, status](const httplib::Request&, httplib::Response& response) {
                          response.status = status;
                          response.set_content(reply, "text/html");
                      });
        m_server.Post("/Tongji", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ok", "text/plain");
        });
        m_server.start();
        qputenv("ZORVANE_SERVICE_URL", m_server.root());
        LoadSettings();
    }

    /// No login check outlives the service it asks.
    ~LoginService() { zorvane::platform::Thread::waitForAll(std::chrono::seconds(30)); }

    LoginService(const LoginService&) = delete;
    LoginService& operator=(const LoginService&) = delete;

    /// The bodies posted to /Login, in order.
    QList<QByteArray> bodies() const
    {
        QList<QByteArray> bodies;
        for (const auto& request : m_server.requestsTo("/Login")) {
            bodies << QByteArray::fromStdString(request.body);
        }
        return bodies;
    }

private:
    zorvane::testkit::ScriptedServer m_server;
};
