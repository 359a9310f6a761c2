// Tone and delay: a delay counted in BIOS timer ticks and a tone on the speaker
// through timer channel 2. Every sound of the program is ToneOn, DelayMs, ToneOff.
#pragma once

// Busy-waits on the tick count: rounds up to 55 ms ticks, and the first reading
// counts as a change, so 1..55 ms return at once.
void DelayMs(int ms);
// Rests ms milliseconds through the BIOS wait, as long as asked whatever the tick
// does; keys typed meanwhile wait in the queue.
void RestMs(int ms);
// 0 or 19..65535 Hz; lasts until ToneOff.
void ToneOn(int hz);
void ToneOff();
