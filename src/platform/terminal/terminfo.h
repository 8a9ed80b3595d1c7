// What differs between terminals, read from terminfo once at start: the
// strings the renderer and the machine send. Internal to platform/.
#pragma once

#include <string>

namespace qv::platform {

struct TermCaps {
  // Plain strings: empty when the terminal lacks the feature (nothing is sent).
  std::string enterCa, exitCa;          // alternate screen (smcup / rmcup)
  std::string keypadOn, keypadOff;      // application keypad (smkx / rmkx)
  // Modifier reporting, so that keys the legacy encoding cannot tell apart
  // (Shift-Backspace from Backspace) arrive as themselves: the kitty keyboard
  // protocol's first level pushed and xterm's modifyOtherKeys at level 1; the
  // off string pops the one and puts the other back as it was. Terminfo does
  // not describe them, and a terminal that has neither ignores both.
  std::string modifiersOn = "\x1b[>1u\x1b[>4;1m";
  std::string modifiersOff = "\x1b[<u\x1b[>4m";
  std::string hideCursor, showCursor;   // civis / cnorm
  std::string resetAttrs = "\x1b[m";    // sgr0
  std::string bold, underline, italic, blink, reverse;
  std::string dim, strike, invisible;   // dim / smxx / invis
  std::string clearToEol;               // el
  std::string clearLine;                // the whole line (EL 2, where el is ECMA-48's)
  std::string eraseChars;               // ech (a template)
  std::string bell = "\a";
  std::string clearScreen;
  // Parameterised templates (terminfo syntax), empty when missing (a
  // terminal without cup is refused).
  std::string cursorAddress = "\x1b[%i%p1%d;%p2%dH";  // cup
  std::string setFore, setBack;                       // setaf / setab
  std::string setCursorStyle, resetCursorStyle;       // Ss / Se (DECSCUSR)
  int colours = 8;
  // The line-drawing set (acsc / smacs / rmacs), used where the locale is not UTF-8.
  std::string acsChars, enterAcs, exitAcs, enableAcs;
  // The character set the terminal speaks: the locale's (nl_langinfo's name).
  std::string codeset = "UTF-8";
  // Writing the last column leaves the cursor where the terminal pleases
  // (pending wrap or next line); the renderer then forgets where it is.
  bool autoMargin = true;

  // The entry of a terminal type; nothing when terminfo does not know it.
  static bool Load(const char* term, TermCaps& out);
  // An xterm-like 256-colour terminal, for tests and unknown terminal types.
  static TermCaps Ansi();

  std::string MoveTo(int row, int col) const;
  // Colour index 0..255 of the terminal's palette (ANSI numbering).
  std::string Fore(int index) const;
  std::string Back(int index) const;
  // DECSCUSR style: 1 blinking block, 3 blinking underline...; empty when unsupported.
  std::string CursorStyle(int style) const;
  // Everything that puts the terminal back as it was found, in one string
  // (precomputed so a signal handler can write it).
  std::string RestoreString() const;
};

// Expands a terminfo string with up to two numeric parameters.
std::string TermParam(const std::string& templ, int p1, int p2 = 0);

}  // namespace qv::platform
