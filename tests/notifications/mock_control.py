#!/usr/bin/env python3
"""Drives the notification daemon of python3-dbusmock on the session bus, independently of the
client: what it was called with, and the signals it sends on demand.

  mock_control.py calls                     JSON: [{"method", "args"}] in order
  mock_control.py clear                     forget the calls so far
  mock_control.py invoke <id> <action-key>  emit ActionInvoked
  mock_control.py close <id> <reason>       emit NotificationClosed
  mock_control.py reply <id> <text>         emit NotificationReplied
"""
import json
import sys

import dbus

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


def plain(value):
    if isinstance(value, (dbus.Array, list, tuple, dbus.Struct)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32,
                          dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, str)):
        return str(value)
    return value


def main():
    mock = dbus.Interface(dbus.SessionBus().get_object(NAME, PATH), "org.freedesktop.DBus.Mock")
    command = sys.argv[1]
    if command == "calls":
        print(json.dumps([{"method": str(m), "args": plain(a)} for (_, m, a) in mock.GetCalls()]))
    elif command == "clear":
        mock.ClearCalls()
    elif command == "invoke":
        mock.EmitSignal(NAME, "ActionInvoked", "us", [dbus.UInt32(int(sys.argv[2])), sys.argv[3]])
    elif command == "close":
        mock.EmitSignal(NAME, "NotificationClosed", "uu",
                        [dbus.UInt32(int(sys.argv[2])), dbus.UInt32(int(sys.argv[3]))])
    elif command == "reply":
        mock.EmitSignal(NAME, "NotificationReplied", "us", [dbus.UInt32(int(sys.argv[2])), sys.argv[3]])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
