#!/usr/bin/env python3
"""Checks a mostsim capture against the monitor's JSON lines of the same run.

usage: capture_check.py TSHARK DISSECTOR CAPTURE MONITOR_OUTPUT

tshark reads CAPTURE with the Lua dissector; packet by packet, every field
must come out as the monitor printed the message: direction, client,
addresses, FBlock, instance, FktID, OPType, length, payload, and the decoded
FktIDs list, error code and version. Prints "ok" or what differs.
"""
import json
import subprocess
import sys

FIELDS = ["mostsim.direction", "mostsim.ti", "mostsim.client", "mostsim.source", "mostsim.target",
          "mostsim.fblock", "mostsim.inst", "mostsim.fktid", "mostsim.optype", "mostsim.length",
          "mostsim.payload", "mostsim.fktids.id", "mostsim.error.code", "mostsim.version_string",
          "frame.interface_name"]
DIRECTIONS = {"TX": 0, "RX": 1, "TX_FAILED": 2}


def number(text):
    return int(text, 0) if text else None


def main():
    tshark, dissector, capture, monitor = sys.argv[1:5]
    command = [tshark, "-X", "lua_script:" + dissector, "-r", capture, "-T", "fields",
               "-E", "separator=\t", "-E", "occurrence=a", "-E", "aggregator=,"]
    for field in FIELDS:
        command += ["-e", field]
    rows = subprocess.run(command, check=True, capture_output=True, text=True).stdout.splitlines()
    with open(monitor, encoding="utf-8") as f:
        sent = [json.loads(line) for line in f if line.startswith("{")]
    problems = []
    if len(rows) != len(sent) or not sent:
        problems.append(f"{len(rows)} packets for {len(sent)} monitored messages")
    for i, (row, m) in enumerate(zip(rows, sent)):
        got = dict(zip(FIELDS, row.split("\t")))
        want = {
            "mostsim.direction": DIRECTIONS[m["direction"]], "mostsim.ti": m["transmissionInfo"],
            "mostsim.client": m["client"], "mostsim.source": m["source"], "mostsim.target": m["target"],
            "mostsim.fblock": m["fblock"], "mostsim.inst": m["instance"], "mostsim.fktid": m["fktID"],
            "mostsim.optype": m["opType"], "mostsim.length": m["length"],
        }
        for field, value in want.items():
            if number(got.get(field, "")) != value:
                problems.append(f"packet {i}: {field} {got.get(field)!r}, sent {value} ({m})")
        payload = "".join(c for c in got.get("mostsim.payload", "") if c in "0123456789abcdefABCDEF")
        if payload.upper() != m["payload"]:
            problems.append(f"packet {i}: payload {payload}, sent {m['payload']}")
        decoded = m["decoded"]
        if m["fktID"] == 0 and m["opTypeName"] == "Status":
            ids = [int(x, 0) for x in got["mostsim.fktids.id"].split(",") if x]
            if ids != decoded["functions"]:
                problems.append(f"packet {i}: FktIDs {ids}, decoded {decoded['functions']}")
        if "errorCode" in decoded and number(got["mostsim.error.code"]) != decoded["errorCode"]:
            problems.append(f"packet {i}: error code {got['mostsim.error.code']}, sent {decoded['errorCode']}")
        if "version" in decoded and got["mostsim.version_string"] != decoded["version"]:
            problems.append(f"packet {i}: version {got['mostsim.version_string']}, sent {decoded['version']}")
        if not got["frame.interface_name"].startswith(f"client {m['client']}"):
            problems.append(f"packet {i}: interface {got['frame.interface_name']!r} for client {m['client']}")
    print("\n".join(problems[:20]) if problems else "ok")


if __name__ == "__main__":
    main()
