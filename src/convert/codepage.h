// Recoding between code page 866 (DOS, console) and code page 1251
// (Windows).
#ifndef KIRTRAN_CONVERT_CODEPAGE_H_
#define KIRTRAN_CONVERT_CODEPAGE_H_

enum class Direction { DosToWin, WinToDos };

// The byte each byte becomes.  Characters the target lacks get the same
// replacement Windows' own conversion gives them, so files come out as
// the system's tools would make them.
const unsigned char* recode_table(Direction direction);

// 1 for each byte whose character the target lacks, so that it becomes a
// look-alike and does not come back when recoded back; 0 for the others.
const unsigned char* lookalike_flags(Direction direction);

#endif  // KIRTRAN_CONVERT_CODEPAGE_H_
