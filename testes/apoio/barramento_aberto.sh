#!/bin/sh
# Run beside a private keyring (ferramentas/comum/chaveiro_privado.sh): tells the test
# which bus to use, then keeps the bus and the keyring up until standard
# input closes.
echo "pronto $DBUS_SESSION_BUS_ADDRESS"
cat >/dev/null
