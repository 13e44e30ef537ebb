"""Makes the application's store refuse new messages, or accept them again, from a connection of its
own (python3's sqlite3): a trigger on the messages' table aborts every insert, so a save that writes
a new message fails as a full or broken disk would make it fail.

  store_fault.py <store file> on|off
"""
import sqlite3
import sys

TRIGGER = "vesquor_test_refuse_messages"


def main(path, state):
    connection = sqlite3.connect(path, timeout=30)
    tables = [name for (name,) in connection.execute("SELECT name FROM sqlite_master WHERE type = 'table'")]
    table = next((name for name in tables if name.lower() == "messageitem"), None)
    if table is None:
        sys.exit("no message table among %s" % tables)
    connection.execute("DROP TRIGGER IF EXISTS %s" % TRIGGER)
    if state == "on":
        connection.execute('CREATE TRIGGER %s BEFORE INSERT ON "%s" BEGIN SELECT RAISE(ABORT, '
                           "'refused by the test'); END" % (TRIGGER, table))
    connection.commit()
    connection.close()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
