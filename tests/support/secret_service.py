"""A Secret Service on the session bus that stores nothing, as a python3-dbusmock template.

It holds no keyring and no item: a search finds nothing, and a store, which first asks to make the
default keyring (CreateCollection with the alias "default"), is answered as the "answer" parameter
says:
  "dismiss"  a prompt, which completes dismissed (the person cancelled the keyring's creation);
  "refuse"   the error org.freedesktop.DBus.Error.AccessDenied;
  "hang"     no answer to any call of the service (its properties still answer).
Sessions are "plain" only (the client falls back to it).
"""

import dbus

BUS_NAME = 'org.freedesktop.secrets'
MAIN_OBJ = '/org/freedesktop/secrets'
MAIN_IFACE = 'org.freedesktop.Secret.Service'
SYSTEM_BUS = False

PROMPT_PATH = '/org/freedesktop/secrets/prompt/p1'
PROMPT_IFACE = 'org.freedesktop.Secret.Prompt'

HANG = 'import time\ntime.sleep(3600)\n'


def load(mock, parameters):
    answer = parameters.get('answer', 'dismiss')
    hang = HANG if answer == 'hang' else ''
    mock.AddProperty(MAIN_IFACE, 'Collections', dbus.Array([], signature='o'))
    mock.AddMethods(MAIN_IFACE, [
        ('OpenSession', 'sv', 'vo', hang +
         "if args[0] != 'plain':\n"
         "    raise dbus.exceptions.DBusException('Only plain sessions.',\n"
         "                                        name='org.freedesktop.DBus.Error.NotSupported')\n"
         "ret = (dbus.String('', variant_level=1), dbus.ObjectPath('/org/freedesktop/secrets/session/s1'))\n"),
        ('SearchItems', 'a{ss}', 'aoao', hang +
         "ret = (dbus.Array([], signature='o'), dbus.Array([], signature='o'))\n"),
        ('ReadAlias', 's', 'o', hang + "ret = dbus.ObjectPath('/')\n"),
        ('Unlock', 'ao', 'aoo', hang + "ret = (dbus.Array([], signature='o'), dbus.ObjectPath('/'))\n"),
        ('GetSecrets', 'aoo', 'a{o(oayays)}', hang + "ret = dbus.Dictionary({}, signature='o(oayays)')\n"),
    ])
    if answer == 'refuse':
        create = ("raise dbus.exceptions.DBusException('Making a keyring is not allowed here.',\n"
                  "                                    name='org.freedesktop.DBus.Error.AccessDenied')\n")
    elif answer == 'hang':
        create = HANG
    else:
        create = f"ret = (dbus.ObjectPath('/'), dbus.ObjectPath({PROMPT_PATH!r}))\n"
    mock.AddMethod(MAIN_IFACE, 'CreateCollection', 'a{sv}s', 'oo', create)
    # The prompt completes dismissed once it was shown, a moment after its call returned.
    mock.AddObject(PROMPT_PATH, PROMPT_IFACE, {}, [
        ('Prompt', 's', '',
         "from gi.repository import GLib\n"
         "def completed(prompt=self):\n"
         f"    prompt.EmitSignal({PROMPT_IFACE!r}, 'Completed', 'bv', [True, dbus.String('', variant_level=1)])\n"
         "    return False\n"
         "GLib.timeout_add(50, completed)\n"),
        ('Dismiss', '', '', ''),
    ])
