#!/usr/bin/env python3
"""Checks that #include arrows point one way only.

Folders: platform -> devicelink -> subsystem libraries -> their pages -> shell, with devsim and
vorixctl beside the subsystems, and Rekindo on its own. Inside devicelink every unit belongs to
a layer (wire, table, transport, commands, link) and includes only its own layer or lower ones.
Plain libraries include no Qt. Usage: check-layers.py [SOURCE_DIR]; exit status 1 on a breach.
"""
import pathlib
import re
import sys

# Subsystem libraries, lowest first: each may include the ones before it.
SUBSYSTEMS = ["correction", "content", "maintenance", "sampler", "artnet", "webcontrol"]

DEVICELINK_LAYERS = ["wire", "table", "transport", "commands", "link"]
DEVICELINK_UNITS = {
    "wire": """ByteOrder Packets ReplyHeader Xtea Keystream PacketProtection FirmwareConstants
        ControlRecord ControlPackets DmxPackets FilePackets InfoPackets MemoryPackets
        SamplePackets CapturePackets StreamPackets SystemPackets DiscoveryPacket LaserPoint
        PackedSample
        SampleRing StreamBuffer StreamBufferChoice SentTable ProjectorCorrection
        CorrectionTableRules OutputCorrectionHook PointCompression ConfigBlock FlashLayout
        DataSetName DeviceState
        DeviceStateNames DeviceInfo ExchangeClass CommandResults UnixTime NetTrace
        DiscoverySettings SdCardRules""",
    "table": "DeviceSlot DeviceTable DeviceInfoRules PointCompressionOfSlot LinkStatistics",
    "transport": "Transport TransportWorker TransportWorkerCore TransportLoop SampleOutput CommandSession",
    "commands": """Commands HeldCommands ConfigBlockCommand ControlCommand DeviceInfoCommand
        DmxOutput FileCommands FlashProgramming FrameOutput MemoryCommands SdCardCommands
        SetupBlockCommands SystemCommands DiagnosticCommands""",
    "link": "Discovery DeviceOpen DeviceClose DeviceDetails ReconnectWatchdog DeviceLink",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def allowed_folders(folder, sub):
    """Top folders a file in folder (sub = 'pages' or '') may include."""
    base = {"platform"}
    if folder == "platform":
        return base
    if folder == "devicelink":
        return base | {"devicelink"}
    if folder == "devsim":
        return base | {"devicelink", folder}
    if folder == "vorixctl":
        # The flash run, the recorder and the sampler show player are logic shared with the
        # window (plain C++, no Qt); so are the Art-Net receiver and player, the frame show
        # player and the ILDA reader (show, ilda), and the projector sections of the settings
        # file (correction).
        return base | {"devicelink", "correction", "maintenance", "sampler", "artnet", "content",
                       folder}
    if folder == "pagekit":
        return base | {"devicelink", "pagekit"}
    if folder in SUBSYSTEMS:
        lower = set(SUBSYSTEMS[: SUBSYSTEMS.index(folder) + 1])
        if sub == "pages":
            return base | {"devicelink", "pagekit"} | lower
        return base | {"devicelink"} | lower
    if folder == "shell":
        return base | {"devicelink", "pagekit", "shell"} | set(SUBSYSTEMS)
    if folder == "restarter":
        return {"restarter"}
    return None  # tests, bench, fuzz: anything


def qt_allowed(folder, sub):
    return folder in ("shell", "pagekit", "restarter") or sub == "pages"


def devicelink_layer(stem):
    for layer, units in DEVICELINK_UNITS.items():
        if stem in units.split():
            return layer
    return None


def check(root):
    problems = []
    folders = ["platform", "devicelink", "devsim", "vorixctl", "pagekit", "shell", "restarter"]
    for folder in folders + SUBSYSTEMS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            relative = path.relative_to(root)
            sub = "pages" if "pages" in relative.parts[1:-1] else ""
            allowed = allowed_folders(folder, sub)
            text = path.read_text(encoding="utf-8", errors="replace")
            layer = None
            if folder == "devicelink":
                layer = devicelink_layer(path.stem)
                if layer is None:
                    problems.append(f"{relative}: not assigned to a device-link layer "
                                    "(scripts/check-layers.py)")
            for kind, target in INCLUDE.findall(text):
                if kind == "<":
                    if re.match(r"Q[A-Za-z]", target) and not qt_allowed(folder, sub):
                        problems.append(f"{relative}: includes Qt <{target}> in a plain library")
                    continue
                top = target.split("/")[0]
                if "/" not in target:
                    continue  # a file beside it (generated or local)
                if allowed is not None and top not in allowed:
                    problems.append(f"{relative}: includes {target} ({folder} may not)")
                if layer and top == "devicelink":
                    target_layer = devicelink_layer(pathlib.PurePath(target).stem)
                    if target_layer and (DEVICELINK_LAYERS.index(target_layer) >
                                         DEVICELINK_LAYERS.index(layer)):
                        problems.append(f"{relative} ({layer}): includes {target} "
                                        f"({target_layer}, above it)")
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                        pathlib.Path(__file__).resolve().parent.parent)
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) break the layering")
        return 1
    print("layering kept")
    return 0


if __name__ == "__main__":
    sys.exit(main())
