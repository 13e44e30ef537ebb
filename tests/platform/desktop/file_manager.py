"""A file manager on the session bus for the tests, as a python3-dbusmock template.

ShowItems(as uris, s startupId) on /org/freedesktop/FileManager1 appends its arguments as a JSON line
({"uris": [...], "startupId": "..."}) to the file named by the "record" parameter, then answers as
the "answer" parameter says: "ok" (the empty reply), "error" (org.freedesktop.FileManager1.Error.Failed)
or "hang" (no reply for longer than any caller waits).
"""

BUS_NAME = 'org.freedesktop.FileManager1'
MAIN_OBJ = '/org/freedesktop/FileManager1'
MAIN_IFACE = 'org.freedesktop.FileManager1'
SYSTEM_BUS = False

ANSWERS = {
    'ok': '',
    'error': "raise dbus.exceptions.DBusException('The folder cannot be shown here.',\n"
             "                                    name='org.freedesktop.FileManager1.Error.Failed')\n",
    'hang': 'import time\ntime.sleep(60)\n',
}


def load(mock, parameters):
    record = parameters['record']
    code = ("import json\n"
            f"with open({record!r}, 'a', encoding='utf-8') as out:\n"
            "    call = {'uris': [str(u) for u in args[0]], 'startupId': str(args[1])}\n"
            "    out.write(json.dumps(call) + '\\n')\n"
            + ANSWERS[parameters.get('answer', 'ok')])
    mock.AddMethod(MAIN_IFACE, 'ShowItems', 'ass', '', code)
