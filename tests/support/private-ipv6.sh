#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command in a private network namespace of an unprivileged user namespace, where
# loopback is up and the networks fd00:64::/64 and fd00:65::/64 are routed to this
# machine, so that a test can connect from many addresses of one IPv6 /64 (and of
# another). The command sees ZORVANE_TEST_PRIVATE_IPV6=1.
set -e
if [ -z "$ZORVANE_PRIVATE_NAMESPACE" ]; then
    ZORVANE_PRIVATE_NAMESPACE=1 exec unshare -rn "$0" "$@"
fi
ip link set lo up
ip -6 route add local fd00:64::/64 dev lo
ip -6 route add local fd00:65::/64 dev lo
ZORVANE_TEST_PRIVATE_IPV6=1 exec "$@"
