// The screen a run without parameters shows.
#ifndef KIRTRAN_CONSOLE_HELP_H_
#define KIRTRAN_CONSOLE_HELP_H_

#include <string>

#include "console/console.h"

// Whether a line typed in reply to the help screen's offer asks for a new
// command window: the Latin or Cyrillic C in either case, alone but for
// blanks around it.
bool wants_command_window(const std::string& line);

// The help screen's texts in their colours, from the title to the offer.
Message help_screen();

// The same texts without colours and without the offer, as "--help"
// prints them.
std::string help_text();

// Shows the help screen, reads the reply and starts a command window
// when asked to.  A Windows console stays blue, as the new window
// continues it; a POSIX terminal gets its own colours and title back.
void run_help_screen(const Console& console);

#endif  // KIRTRAN_CONSOLE_HELP_H_
