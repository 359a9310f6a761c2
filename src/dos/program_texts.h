// What the two programs say about themselves on the command line: the version,
// the usage line of a refusal and the text of --help. Both programs answer the
// same way, so their texts live side by side.
#pragma once

// The version both programs show.
inline constexpr char programVersion[] = "7.2";

// Ends without a line break, unlike the --help text below, so whatever prints it has to add one.
// An option added here needs its entry in starterUsage too; the short form -h is listed only
// there.
inline constexpr char starterUsageLine[] =
    "qbk [--help | --version | --export [FILE] | --import [--replace] FILE | --check [--replace] FILE | MENU]";

// The compiler joins these pieces into one string, so each carries its own \n and no comma stands
// between them; a dropped \n would run two lines of the help together. The defaults, key names and
// exit code 2 given here are plain words that nothing ties to the code, so a change of behaviour
// has to be carried over by hand.
inline constexpr char starterUsage[] =
    "Usage: qbk [MENU]\n"
    "Starts the menu shell on MENU (the menu file MENU.MNU; the first menu when left\n"
    "out) and runs the RN.BAT it leaves, until a batch does not start the shell again.\n"
    "\n"
    "The menus (*.MNU) and the process store QBK72.DAT live in the current directory,\n"
    "which is drive C: unless QBK_DRIVES says otherwise.\n"
    "\n"
    "Keys: Up, Down, PgUp, PgDn, Home and End move the highlight; Enter runs the entry;\n"
    "+ and - change menus; F1 help; F2 search again; F3 editing; a letter searches all\n"
    "menus; Escape quits. The mouse and its wheel work too.\n"
    "\n"
    "Environment:\n"
    "  QBK_DRIVES  DOS drives as host directories, e.g. C=/home/me/menus:D=/:E=/home/me\n"
    "              (unset: C: the current directory, D: the root /, E: $HOME)\n"
    "  QBK_SHELL   the menu shell program (unset: qbkshell beside qbk)\n"
    "  QBK_MOUSE   on or off: ask the terminal for mouse reports or not (unset: yes,\n"
    "              except inside GNU screen, which then holds Escape back)\n"
    "\n"
    "Options (each alone on the command line):\n"
    "  -h, --help       shows this\n"
    "  --version        shows the version\n"
    "  --export [FILE]  writes every menu of the current directory as TOML text\n"
    "                   to FILE (standard output when left out)\n"
    "  --import FILE    creates or replaces the menus that the TOML text FILE names;\n"
    "                   a faulty file is refused whole (exit code 2)\n"
    "  --check FILE     checks FILE as --import would and says what it would change,\n"
    "                   writing nothing\n"
    "  --replace        with --import or --check: the menus FILE does not name are\n"
    "                   removed too\n";

// Shorter than the starter's line because export, import and check are options of qbk alone. It
// has no line break at its end either.
inline constexpr char shellUsageLine[] = "qbkshell [--help | --version | MENU]";

// The QBK_DRIVES and QBK_MOUSE entries repeat those of starterUsage word for word, so a change to
// one belongs in both. QBK_SHELL is described only there and QBK_BATCH_DIR only here.
inline constexpr char shellUsage[] =
    "Usage: qbkshell [MENU]\n"
    "The menu shell on MENU (the menu file MENU.MNU; the first menu when left out).\n"
    "It writes RN.BAT for the entry the user runs and ends; qbk, which starts it,\n"
    "runs the batch and starts it again. Type qbk to use the menus.\n"
    "\n"
    "Environment:\n"
    "  QBK_DRIVES  DOS drives as host directories, e.g. C=/home/me/menus:D=/:E=/home/me\n"
    "              (unset: C: the current directory, D: the root /, E: $HOME)\n"
    "  QBK_BATCH_DIR\n"
    "              the folder to write RN.BAT in, of this user's alone (mode 700); qbk\n"
    "              makes one for each run (unset: the current directory)\n"
    "  QBK_MOUSE   on or off: ask the terminal for mouse reports or not (unset: yes,\n"
    "              except inside GNU screen, which then holds Escape back)\n"
    "\n"
    "  -h, --help  shows this\n"
    "  --version   shows the version\n";
