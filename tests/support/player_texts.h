/*
 * Three expected messages for tests to compare with what the program prints, kept as compile-time
 * string constants. Each is one literal joined from adjacent pieces, so a match needs every
 * newline and space to be exact. They share no state and need no call order: a test only compares
 * its captured output with them.
 */
#pragma once
// The texts the player reads, written out here as they must stand, so that a
// slip in the program's own copy shows.
namespace testing_support {

// One line per option, with descriptions lined up in a column. The last option's description wraps
// onto an indented second line. The two literals inside that line add no newline, so they print as
// a single line. The whole text ends with a newline.
inline constexpr const char* kExpectedUsage =
    "usage: velmire [image.iso] [options]\n"
    "  image.iso        original disc image (default: first .iso in this folder or its parents)\n"
    "  --max N          stop after N instructions (default: run until the window is closed)\n"
    "  --headless       no window\n"
    "  --dump N         save every Nth frame as build/frames/frameNNNNN.bmp\n"
    "  --dump-from N    with --dump: only from frame N on\n"
    "  --stats N        print frame rate and where the time went every N frames\n"
    "  --replay F       play back a session recorded in window mode (build/recording.txt)\n"
    "  --input S        scripted presses, e.g. 200-205:start,300-303:cross+up (frames:buttons)\n"
    "  --calls F        write every function the game called, in first-call order, to F\n"
    "  --calls-from N   count calls (and --profile samples) only from frame N on\n"
    "  --frames N       stop at frame N\n"
    "  --profile        report where the game spends its time\n"
    "  --peek ADDR      print a word of EE memory at the end (hex)\n"
    "  --interp         run everything on the interpreter (ignore recompiled code)\n"
    "  --software       draw with the CPU instead of the graphics card\n"
    "  --wide           16:9 (wider camera, movies kept 4:3; F10 does it in the window)\n"
    "  --attack-turn    attacks turn to the locked enemy in a replay of a recording made without it\n"
    "  --sprint         L3 sprints in a replay of a recording made without it\n"
    "  --recompile L D  translate the functions listed in L (Ghidra export) to C++ in folder D\n"
    "  --make-icon F    draw the program's icon (the game's memory card icon, from the disc) into F\n"
    "  --only F         with --recompile: only the functions whose addresses are in F\n"
    "  --vu-recompile B D  compile the VU micro-program blocks in B (files separated by ';') to C++ in D: collected\n"
    "                   (VELMIRE_VU_COLLECT), or an index of where they are in the game's executable "
    "(tools/recomp/vu-blocks.idx)\n";

// An English paragraph, a blank line, then the same message in Portuguese. There is no trailing
// newline, so a comparison must not expect one.
inline constexpr const char* kExpectedNoImage =
    "No disc image of the game was found. Put the ISO of your Morvaine: Orvenhal disc (QRMT-58219) in the velmire "
    "folder or one above it, or run Setup.bat.\n\n"
    "Nenhuma imagem do jogo encontrada. Coloque a ISO do seu disco de Morvaine: Orvenhal (QRMT-58219) na pasta do "
    "velmire ou em uma acima dela, ou rode o Setup.bat.";

// Built the same way: English, a blank line, then Portuguese, with no trailing newline.
inline constexpr const char* kExpectedWrongDisc =
    "This disc image is not Morvaine: Orvenhal for Europe (QRMT-58219), the only version this port runs.\n\n"
    "Esta imagem nao e Morvaine: Orvenhal europeu (QRMT-58219), a unica versao que este port roda.";

}  // namespace testing_support
