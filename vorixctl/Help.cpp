/*
 * Builds the help texts as strings and prints nothing itself. OverallHelp lists all commands in
 * short form, CommandHelp gives the long text of one. Both append the same blocks about DEVICE and
 * the exit status, so those are worded once. The modes and setting keys are read from their tables
 * at each call and need no change here when a table grows. The other texts are literals that must
 * be kept in step with the commands by hand.
 */
#include "vorixctl/Help.h"

#include "maintenance/SettingKeys.h"
#include "platform/SettingsLocation.h"
#include "vorixctl/ModeNames.h"

namespace vorix::ctl {
namespace {

// These are the rules of ChooseDevice, which tries the three forms in the order given here. The
// text ends in a newline, so one more "\n" after it makes a blank line.
constexpr const char* kDeviceText =
    "DEVICE is a position as `vorixctl list` prints it (busy devices count too), an identity\n"
    "as listed (W1:W2:W3, any letter case) or a device name (exact; a name several devices\n"
    "carry is refused).\n";

// The numbers are written out and not taken from ExitCodes.h, so a new status there has to be
// added here as well; the compiler does not notice a difference.
constexpr const char* kExitText =
    "Exit status: 0 done; 1 the device refused or a step failed; 2 bad command line;\n"
    "3 unknown (or ambiguous) device; 4 device busy (another controller holds it, see\n"
    "--force); 5 the device did not answer or could not be opened; 6 the device answered\n"
    "but did not confirm network mode when it was opened (it is closed again); 7 refused\n"
    "before anything was written: flash a file, the device's boot-loader family or its\n"
    "hardware kind, settings a damaged or another device's backup or hardware kind 1;\n"
    "8 settings diff found differences;\n"
    "9 sd: the device has no memory card; 10 sd: the file was not copied or deleted.\n";

// Built at each call and not kept as a constant, because the settings file it reports is looked up
// at run time.
std::string DiscoveryText() {
    return "Discovery uses every non-loopback IPv4 interface unless the key Discovery_Interfaces "
           "in\n"
           "section [Global] of VorixNET.ini, or the environment variable\n"
           "VORIXNET_DISCOVERY_INTERFACES, names address/prefix pairs, e.g. 127.0.0.1/8.\n"
           "Settings file: " +
           DescribeSettingsFile(SettingsFilePath("VorixNET.ini")) +
           "\n(VorixNET.ini of the working directory when there is one, else the one in\n"
           "$XDG_CONFIG_HOME/VorixNET, by default ~/.config/VorixNET.)\n";
}

// One line per mode, each ending in a newline, so the list can follow any text that ends in one.
std::string ModeList() {
    std::string text;
    for (const ModeChoice& mode : ModeChoices()) {
        std::string line = "  " + std::string(mode.name);
        // Pads to 20 columns so that the descriptions line up: a three-letter name with its indent
        // takes 5, and 15 blanks follow. resize also cuts, so a mode name longer than 18
        // characters would lose its end.
        line.resize(20, ' ');
        text += line + mode.description + "\n";
    }
    return text;
}

// Every key with its kind, or its items, and whether it is shown only.
std::string SettingKeyList() {
    std::string text;
    for (const maintenance::SettingKey& key : maintenance::SettingKeys()) {
        std::string line = "  " + std::string(key.name);
        // The captions start at column 27, counted from 0. As in ModeList a longer text is cut, so
        // key names must stay within 25 characters after the indent, or the help would show a name
        // that cannot be typed.
        line.resize(27, ' ');
        line += key.caption;
        if (!key.writable) {
            line += " (shown only)";
        }
        text += line + "\n";
        // Only keys of this kind have a fixed set of values to show. The others end with their
        // caption line.
        if (key.kind == maintenance::SettingKind::Choice) {
            // Holds the line being filled. It moves to text when the next item does not fit, and
            // once more after the last item.
            std::string items = "      one of:";
            for (const char* item : key.items) {
                // The quotes show where an item begins and ends, since items may contain blanks.
                // The leading blank separates it from the one before and counts towards the line
                // length.
                const std::string quoted = std::string(" '") + item + "'";
                // Wraps between items and does not split one. With 80 characters in the line, an
                // item that takes 8 with its blank and quotes still fits at 88; one that takes 9
                // starts a new line.
                if (items.size() + quoted.size() > 88) {
                    text += items + "\n";
                    // The continued line starts with blanks in place of "one of:", so its items
                    // stand below those of the first line.
                    items = "             ";
                }
                items += quoted;
            }
            // Adds the line still being filled. Without this the last items of each key would be
            // missing.
            text += items + "\n";
        }
    }
    return text;
}

}  // namespace

// The short list of every command, followed by the shared blocks. A new command needs an entry
// here and a branch in CommandHelp, since neither is derived from the other.
std::string OverallHelp() {
    // The compiler joins the adjacent literals into one. The explicit std::string is needed
    // because two plain character pointers cannot be added with +.
    return std::string(
               "Usage: vorixctl COMMAND [ARGUMENTS] [OPTIONS]\n"
               "       vorixctl COMMAND --help\n"
               "\n"
               "Commands:\n"
               "  list [--json] [--all]           discovered devices: position, identity, "
               "address,\n"
               "                                  state, firmware date, HardwareId, name\n"
               "  info DEVICE [--json]            open the device and show what it reports\n"
               "  blank DEVICE                    dark centred output\n"
               "  point DEVICE X Y R G B          hold one point until Ctrl-C or --seconds N\n"
               "  mode DEVICE MODE                switch the device's operating state\n"
               "  dmx DEVICE CHANNEL=VALUE...     set DMX output channels\n"
               "  test-pattern DEVICE...          stream a centred test circle until Ctrl-C or\n"
               "                                  --seconds N\n"
               "  monitor [--seconds N] [--all]   open the listed devices, print link "
               "statistics\n"
               "                                  each second\n"
               "  flash DEVICE FILE [--json]      update the device's firmware from an .lff file\n"
               "  settings DEVICE ACTION [--json] the device's stored settings: get [KEY...],\n"
               "                                  set KEY=VALUE..., backup FILE, restore FILE,\n"
               "                                  diff FILE\n"
               "  record SHOW.ini DEVICE... [--seconds N] [--autotrig] [--json]\n"
               "                                  record sampler devices into a sampler show\n"
               "  play SHOW.ini [--seconds N]     play a sampler show on the devices it names\n"
               "       [--info] [--json]\n"
               "  sd ACTION DEVICE ... [--json]   the device's memory card: ls DEVICE [PATH],\n"
               "                                  get DEVICE CARD-PATH [LOCAL], put DEVICE\n"
               "                                  LOCAL [CARD-PATH], rm DEVICE CARD-PATH\n"
               "  artnet scan|record FILE --universe N...|play FILE [--seconds N] [--json]\n"
               "                                  find Art-Net senders, record, play back\n"
               "  show FILE [--device D]... [--seconds N] [--loop] [--json]\n"
               "                                  play a frame show (.ini, ILDA, .VXS) with audio\n"
               "  ilda FILE [--json]              formats, frames, points, palettes and problems\n"
               "                                  of an ILDA file\n"
               "  sd-show IN.vxs OUT --device D [--json]\n"
               "                                  convert a .VXS frame file into an SD frame "
               "show\n"
               "                                  packed for the device\n"
               "  animations CONFIG.acf (--image FILE | --sd-folder DIR | --write DEVICE)\n"
               "       [--json]                   an animation set's image, SD card images or\n"
               "                                  device write\n"
               "  correction DEVICE [FILE] [--json]\n"
               "                                  the projector section of VorixNET.ini (or FILE)\n"
               "                                  bound to the device and what it resolves to\n"
               "\n"
               "vorixctl --version prints the version.\n"
               "Commands that open a device accept --force: open it even while it is busy.\n"
               "Output is blanked when a command ends, also on Ctrl-C or SIGTERM.\n"
               "\n") +
           kDeviceText + "\n" + DiscoveryText() + "\n" + kExitText;
}

// Chooses the text by the exact, lower-case command name and adds the shared blocks at the end. A
// name without a branch gives an empty string, which no known command does, so the caller can tell
// the two apart.
std::string CommandHelp(std::string_view command) {
    std::string text;
    if (command == "list") {
        // The positions come from DescribeDevices, which numbers busy devices too. If the device
        // at position 1 is busy, the plain list shows 0 and 2, and "info 2" still opens the device
        // shown as 2.
        text =
            "Usage: vorixctl list [--json] [--all]\n"
            "Discovers the devices and prints position, identity, address, state, availability,\n"
            "firmware date, HardwareId and name. Without --all busy devices and devices in\n"
            "states the program does not use (sampler, expert) are left out; positions stay\n"
            "those of the full list. --json prints a JSON array instead.\n";
    } else if (command == "info") {
        text =
            "Usage: vorixctl info DEVICE [--json] [--force]\n"
            "Opens the device and prints what its information exchange gave: identity,\n"
            "address, firmware kind and dates, state, hardware kind, HardwareId, colour\n"
            "channels, CPU temperature and name. Does not light the output.\n";
    } else if (command == "blank") {
        text =
            "Usage: vorixctl blank DEVICE [--force]\n"
            "Sends dark centred output and waits until the device took it.\n";
    } else if (command == "point") {
        // The values are 16-bit, so 0..65535 covers the whole range and 32768, half of 65536, lies
        // in its middle.
        text =
            "Usage: vorixctl point DEVICE X Y R G B [--seconds N] [--force]\n"
            "Holds one point until Ctrl-C, SIGTERM or N seconds (fractions allowed), then\n"
            "blanks. Values 0..65535; X and Y 32768 is the centre.\n";
    } else if (command == "mode") {
        // The literal ends in a newline and ModeList supplies the lines below it, so the modes
        // offered here are those of the table.
        text =
            "Usage: vorixctl mode DEVICE MODE [--force]\n"
            "Switches the device's operating state and prints the state it reports. The\n"
            "device keeps that state after vorixctl ends (it is not handed back to its DIP\n"
            "switches). This program cannot open a device in expert mode again; its DIP\n"
            "switches or a restart bring it back. MODE is one of:\n" +
            ModeList();
    } else if (command == "dmx") {
        // The ranges are those of a DMX universe: 512 channels of 8 bits. Since unnamed channels
        // are 0, each call sets the whole universe: "1=255" followed by "2=10" in a second call
        // leaves channel 1 at 0.
        text =
            "Usage: vorixctl dmx DEVICE CHANNEL=VALUE... [--force]\n"
            "Sets the device's DMX output: channels 1..512, values 0..255; channels not named\n"
            "are 0. Holds the values about one second so that they reach the device.\n";
    } else if (command == "test-pattern") {
        text =
            "Usage: vorixctl test-pattern DEVICE... [--seconds N] [--force]\n"
            "Streams a small centred circle running through the colour wheel to every named\n"
            "device until Ctrl-C, SIGTERM or N seconds, then blanks them all.\n";
    } else if (command == "monitor") {
        // The missing replies are a difference and not a counter of their own: 100 requests with
        // 97 packets received show as 3. The command names no DEVICE, so it is among the
        // exceptions below.
        text =
            "Usage: vorixctl monitor [--seconds N] [--all] [--force]\n"
            "Opens the devices `vorixctl list` shows (with --all every discovered device; busy\n"
            "ones only with --force) and prints once a\n"
            "second per device: packets sent and received, reply requests, missing replies\n"
            "(requests - received), average reply time, frame repetitions and state; and the\n"
            "reconnect watchdog's parks and reopens. Runs until Ctrl-C or N seconds.\n";
    } else if (command == "flash") {
        // Progress is sent to stderr by ConsoleFlashPorts, which keeps stdout free for the result,
        // also with --json. Status 7 is kExitRefused and tells a script that the device was left
        // untouched.
        text =
            "Usage: vorixctl flash DEVICE FILE [--json] [--force]\n"
            "Updates the device's firmware from a Laser Firmware File (.lff), as the window's\n"
            "\"Flash .lff\" does: the device's stored settings are carried into the new image.\n"
            "A file that does not load, firmware built for the other boot-loader family or\n"
            "first-generation hardware is refused with status 7 before anything is sent.\n"
            "Progress goes to stderr; the end prints the run's result, time and bytes per\n"
            "second. Power-cycle the device afterwards.\n";
    } else if (command == "settings") {
        // The key list at the end comes from the table, with its captions and choices. A printed
        // backslash takes two in the literal, so the four in the last sentence appear as two, the
        // escape for a single backslash. The 8 given for diff is kExitDiffers.
        text =
            "Usage: vorixctl settings DEVICE get [KEY...] [--json]\n"
            "       vorixctl settings DEVICE set KEY=VALUE... [--json]\n"
            "       vorixctl settings DEVICE backup FILE [--json]\n"
            "       vorixctl settings DEVICE restore FILE [--force] [--json]\n"
            "       vorixctl settings DEVICE diff FILE [--json]\n"
            "The settings the device keeps in its flash, as the window's Settings page shows\n"
            "them. get prints KEY=VALUE lines (all keys without KEY). set stores the values\n"
            "with the page's \"Store Data\": numbers out of range take the page's replacement\n"
            "(a note on stderr says which), texts are cut to their field; the device restarts\n"
            "twice. backup writes an editable text file with the device's identity, name, time,\n"
            "its whole record and every key; restore writes it back (keys edited in the file\n"
            "win over its record; the device's write counters are kept) and refuses a record\n"
            "that fails its checksum, and another device's backup unless --force is given\n"
            "(--force also opens a busy device). diff lists the keys whose values differ\n"
            "between the device and FILE (not the write counters) and exits with 8 if any do.\n"
            "Texts are printed with \\\\, \\n, \\r, \\t and \\xHH escapes. Keys:\n" +
            SettingKeyList();
    } else if (command == "record") {
        // The file names depend on the number of devices: one device recorded into SHOW.ini gives
        // SHOW.lsd, two give SHOW_01.lsd and SHOW_02.lsd. The text has to change together with
        // that naming.
        text =
            "Usage: vorixctl record SHOW.ini DEVICE... [--seconds N] [--autotrig] [--json]\n"
            "                       [--force]\n"
            "Captures the named recorder devices and records them as the window's Recorder\n"
            "page does: one sample file per device beside SHOW.ini (SHOW.lsd, or SHOW_01.lsd,\n"
            "SHOW_02.lsd, ... for several) and the show file itself. With --autotrig the\n"
            "recording waits for the first lit sample and starts 20 ms before it. Runs N\n"
            "seconds (default 10) or until Ctrl-C, then prints per file the samples written\n"
            "and the loss report: blank-filled stretches, resync cuts, samples given up.\n"
            "Samples arrive on UDP port 41955, on the address [Global] Sampler_Interface of\n"
            "the settings names (all addresses without it). A device that cannot record is\n"
            "refused with status 7.\n";
    } else if (command == "play") {
        // The output devices are named in the show file and not on the command line, so the
        // paragraph about DEVICE is left out for this command.
        text =
            "Usage: vorixctl play SHOW.ini [--seconds N] [--info] [--json] [--force]\n"
            "Opens the devices `vorixctl list` shows and plays the sampler show on the output\n"
            "devices its projector sections name, with its audio, until the show ends, Ctrl-C,\n"
            "SIGTERM or N seconds; then every device leaves sample output and is blanked.\n"
            "--info prints the show's streams, lengths, windows and devices without playing.\n"
            "--json prints the same, and after playing what was played, as JSON.\n";
    } else if (command == "sd") {
        // Status 9 and 10 are used by this command alone (kExitNoCard and kExitFileFailed), so a
        // script can tell a missing card from a failed copy.
        text =
            "Usage: vorixctl sd ls DEVICE [PATH] [--json] [--force]\n"
            "       vorixctl sd get DEVICE CARD-PATH [LOCAL] [--json] [--force]\n"
            "       vorixctl sd put DEVICE LOCAL [CARD-PATH] [--json] [--force]\n"
            "       vorixctl sd rm DEVICE CARD-PATH [--json] [--force]\n"
            "The files on the device's memory card, as the window's SD Card page handles them.\n"
            "ls lists every file (below PATH) with its size, then the free space; names\n"
            "beginning with \".\" are skipped with everything inside. get copies a card file\n"
            "into LOCAL (a folder or a file name; the card name in the current folder without\n"
            "it); the local file is replaced only by a whole copy. put copies LOCAL to\n"
            "CARD-PATH (its name in the card's root without it) with ten attempts, each\n"
            "resuming where the device confirmed; a name the card cannot carry (8.3 names on\n"
            "cards of variant 1) is refused with status 7. rm deletes a file by its path (at\n"
            "most 31 bytes). Progress goes to stderr. No card gives status 9, a file not\n"
            "copied or deleted status 10.\n";
    } else if (command == "artnet") {
        // 6454 is the UDP port that Art-Net itself prescribes, so it is stated as a fact and not
        // offered as an option.
        text =
            "Usage: vorixctl artnet scan [--seconds N] [--no-poll-reply] [--json]\n"
            "       vorixctl artnet record FILE --universe N... [--dest ADDRESS] [--seconds N]\n"
            "                              [--no-poll-reply] [--json] [--dmx-input DEVICE]\n"
            "       vorixctl artnet play FILE [--dest ADDRESS] [--seconds N] [--json]\n"
            "Art-Net on UDP port 6454, as the window's ArtNet page: scan lists the senders and\n"
            "their universes (port-addresses) seen in N seconds (default 3), answering polls.\n"
            "record waits for the first sender of one of the universes and records them into\n"
            "FILE (.vap) until N seconds (default 10) have passed; --dest is written as every\n"
            "record's destination. play sends every record once as ArtDmx to its destination\n"
            "(or to --dest when it names none), paced as recorded. The receiver binds\n"
            "VORIXNET_ARTNET_INTERFACE, else [Global] ArtNet_Interface, else any address.\n"
            "scan and record answer Art-Net polls unless --no-poll-reply is given.\n"
            "--dmx-input records DEVICE's DMX input too, under the Art-Net universe of its\n"
            "stored settings; without --universe only that input is recorded.\n";
    } else if (command == "show") {
        // Describes RunShow and has to follow it. The order of the --device options is the order
        // of the projectors: "--device 2 --device 0" plays projector 1 on the device at position 2
        // and projector 2 on the one at position 0. A device that cannot be opened keeps its
        // place, so the other projectors stay where they were.
        text =
            "Usage: vorixctl show FILE [--device D]... [--seconds N] [--loop] [--json] [--force]\n"
            "Plays a frame show as the window's Player page does: FILE is a show file (.ini)\n"
            "or one ILDA (.ild, .ilda) or .VXS frame file. Projector 1 plays on the first device,\n"
            "projector 2 on the second, and so on: the devices named with --device in their\n"
            "order, or else the devices `vorixctl list` shows. The show's audio plays with it.\n"
            "Runs until the show ends (with --loop it starts again), Ctrl-C, SIGTERM or N\n"
            "seconds; then every device it lit is blanked. Problems of the files go to stderr.\n";
    } else if (command == "ilda") {
        // Status 1 matches the last line of RunIlda: the figures are printed first, and any
        // problem then makes the command fail. A script should therefore look at the status and
        // not only at whether there was output.
        text =
            "Usage: vorixctl ilda FILE [--json]\n"
            "Reads an ILDA file as the show player does and prints the headers per format code,\n"
            "the frames and points read, the palettes and true-colour tables, the size of its\n"
            "coded form and the problems that stopped the reading (exit status 1 with any).\n";
    } else if (command == "sd-show") {
        // One frame per 20 ms makes 50 frames a second. The limit of 65535 frame records is the
        // largest number that 16 bits can hold.
        text =
            "Usage: vorixctl sd-show IN.vxs OUT --device D [--json] [--force]\n"
            "Converts the .VXS frame file IN.vxs into the SD frame show OUT as \"Convert\" on\n"
            "the window's ILDA page does: one frame per 20 ms, the whole show at the first\n"
            "frame's point rate, intensity and user colours dropped, the points packed for\n"
            "device D (opened to learn its hardware; nothing is sent to it). OUT is replaced\n"
            "only by a whole show: a file that cannot be converted (no frames, a first frame\n"
            "without a usable point rate, more than 65535 frame records, damaged) leaves it\n"
            "as it was and gives status 1.\n";
    } else if (command == "animations") {
        // The limits are whole KiB: 262,144 bytes are 256 KiB, 389,120 are 380 KiB and 20,480 are
        // 20 KiB. They are written out here, so a changed limit has to be changed in this text
        // too.
        text =
            "Usage: vorixctl animations CONFIG.acf (--image FILE | --sd-folder DIR |\n"
            "                          --write DEVICE) [--json] [--force]\n"
            "Loads an animation set saved by the window's ILDA page (.acf; its ILDA files are\n"
            "read with the standard palette) and makes one of its exports: --image writes the\n"
            "device image as a .set file, --sd-folder writes one SD card image per animation\n"
            "(000, 001, ...) into DIR, --write writes the image into the device's animation\n"
            "memory. An image over its limit (262,144 bytes for a file, 389,120 for a device,\n"
            "262,144 bytes of points, 20,480 per SD card image) is refused, nothing written\n"
            "(exit status 7); so is a device with 2 KiB flash pages. The reader's problems are\n"
            "printed and do not stop the export.\n";
    } else if (command == "correction") {
        // The order of binding matters when two sections fit: the one with the device's identity
        // is taken before the one that only has its name.
        text =
            "Usage: vorixctl correction DEVICE [FILE] [--json] [--force]\n"
            "Reads the projector sections of the settings file (VorixNET.ini as the window\n"
            "finds it, or FILE) as the window does at start-up and prints the section bound\n"
            "to the device (by its identity first, then by its friendly name; none: the\n"
            "device keeps the defaults), the global master level, and the device's output\n"
            "correction as \"Write INI File\" would write it. The device is opened only to\n"
            "learn its identity and name; nothing is sent to its output.\n";
    } else {
        // Leaves before the shared blocks are added, so that an unknown name gives a truly empty
        // string and not a page with only the exit statuses.
        return {};
    }
    // Lists the exceptions, so a new command gets the DEVICE paragraph unless it is added here.
    // Commands that take the device through an option, such as show and sd-show, keep it, since
    // the same rules apply to the value.
    const bool takesDevice = command != "list" && command != "monitor" && command != "play" &&
                             command != "artnet" && command != "ilda";
    // Each block ends in a newline, so every added "\n" is a blank line. For "blank" the order is
    // its text, the DEVICE rules and the exit statuses; for "ilda" the middle block is empty and
    // brings no second blank line. Both branches of the conditional are std::string because they
    // must have one type.
    return text + "\n" + (takesDevice ? std::string(kDeviceText) + "\n" : std::string()) +
           kExitText;
}

}  // namespace vorix::ctl
