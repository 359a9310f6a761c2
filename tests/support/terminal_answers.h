// The device attributes answers real terminals give, for tests of everything
// that waits for one.
#pragma once

struct RealAttributesAnswer
{
    const char* terminal;
    const char* bytes;
};

inline constexpr RealAttributesAnswer realAttributesAnswers[] = {
    {"xterm", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"},
    {"VTE", "\x1b[?65;1;9c"},
    {"konsole, kitty", "\x1b[?62;c"},
    {"alacritty, Linux console", "\x1b[?6c"},
    {"GNU screen", "\x1b[?1;2c"},
    {"foot", "\x1b[?62;4;22c"},
    {"wezterm", "\x1b[?65;4;6;18;22c"},
    {"a Windows terminal", "\x1b[?61;6;7;14;21;22;23;24;28;32;42c"},
    {"twenty parameters", "\x1b[?1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;123456c"},
    {"secondary attributes", "\x1b[>41;379;0c"},
};

// What the keyboard protocol's query gets first from a terminal that speaks it.
inline constexpr char keyboardProtocolFlagsAnswer[] = "\x1b[?0u";
