// Every text the program shows, in one place, as UTF-8.
#ifndef KIRTRAN_CONSOLE_MESSAGES_H_
#define KIRTRAN_CONSOLE_MESSAGES_H_

#include "console/version.h"

namespace text {

// close_run writes this after restoring the console's own attributes.
constexpr char kFrameLine[] = " : : : :\n";
// The trailing break puts `before` on its own line. WithoutPath expects this prefix followed
// directly by the reason.
constexpr char kFailurePrefix[] = "Программа не выполнена\n";

constexpr char kBadParameters[] =
    "Неверное указание параметров командной строки";
constexpr char kTooManyParameters[] =
    "Количество параметров командной строки больше четырех";
// Texts that precede a quoted path end in a blank, and texts that follow it start with one,
// because append_quoted adds only the quotes. kFile, the path and kNotFound together make Файл
// "a.txt" не найден.
constexpr char kFile[] = "Файл ";
constexpr char kNotFound[] = " не найден";
constexpr char kEmpty[] = " пуст";
constexpr char kFormat[] = "Формат файла ";
constexpr char kNotSupported[] = " не поддерживается";
constexpr char kCannotOpen[] = "Невозможно открыть файл ";
constexpr char kCannotCreateTemp[] = "Невозможно создать временный файл";
constexpr char kCannotWriteTemp[] = "Запись во временный файл невозможна";
constexpr char kDirectory[] = "Каталог ";
constexpr char kDoesNotExist[] = " не существует";
constexpr char kNoAccess[] = "Нет доступа к файлу ";
// Why a text is not supported, on the line after the message: "Строка 3 в
// кодовой странице 866, остальной текст в 1251", "Текст в кодировке
// KOI8-R", "Строка 3: нулевой байт".
constexpr char kLine[] = "Строка ";
// The code page number follows directly, so the text starts with a blank. kRestIn starts with a
// comma for the same reason.
constexpr char kInCodePage[] = " в кодовой странице ";
constexpr char kRestIn[] = ", остальной текст в ";
constexpr char kTextIn[] = "Текст в кодировке ";
constexpr char kNulByte[] = ": нулевой байт";
constexpr char kEofMarkInside[] = ": байт 1A не в конце файла";
constexpr char kChangedWhileRead[] = "Файл изменился во время чтения";
constexpr char kPageNotDetermined[] = "Кодовая страница текста не определена";
// "Строка 3: знака U+2603 нет в кодовой странице 1251".
constexpr char kNoCharacter[] = ": знака U+";
constexpr char kNotInCodePage[] = " нет в кодовой странице ";
constexpr char kBrokenUtf8[] = ": неверная последовательность байтов UTF-8";

constexpr char kReplaceFile[] = "Заменить файл ";
constexpr char kOverwriteFile[] = "Перезаписать существующий файл ";
// The question ends in a blank with no line break, so the reply is typed on the same line.
constexpr char kYesNo[] = "? [Y(да)/N(нет)] ";
// Unlike the reasons passed to failure_message, which adds their break, this text ends in its own
// line break.
constexpr char kRefused[] = "Выполнение программы прервано пользователем\n";

constexpr char kSuccess[] = "Успешное завершение программы \n";
// The measured time goes between this text and kSeconds, which closes the line.
constexpr char kRecodingTime[] = "Время перекодирования: ";
constexpr char kSeconds[] = " сек\n";
constexpr char kLineCount[] = "Число строк в файле ";
// Characters the target lacks: "Знаков, которых нет в кодовой странице
// 1251, заменено похожими: 3".
constexpr char kLookalikesIn[] = "Знаков, которых нет в кодовой странице ";
constexpr char kLookalikesReplaced[] = ", заменено похожими: ";
// A text already in the code page the run would make: "Файл "a.txt" уже в
// кодовой странице 1251: ...".
constexpr char kAlreadyIn[] = " уже в кодовой странице ";
constexpr char kAlreadyInEncoding[] = " уже в кодировке ";
constexpr char kLeftUnchanged[] = ": оставлен без изменений\n";
constexpr char kCopiedUnchanged[] = ": скопирован без перекодирования\n";

// The help screen.
constexpr char kWindowTitle[] = "DOS 866 <=> WIN 1251";
constexpr char kHelpTitle[] = "   З Н А К О В Е Р Т\n";
constexpr char kHelpDescription[] =
    "Утилита для перекодирования текстовых файлов (DOS 866 <=> WIN 1251)\n";
// KIRTRAN_VERSION from console/version.h is joined by literal concatenation, so it must expand to
// a string literal.
constexpr char kHelpVersion[] = "версия: " KIRTRAN_VERSION "   автор: ";
constexpr char kHelpAuthor[] = "проект kirtran";
constexpr char kHelpAddress[] = "репозиторий kirtran";
constexpr char kUsageInputName[] = "имя исходного файла";
constexpr char kUsageOutputName[] = "имя выходного файла";
constexpr char kHelpParameters[] =
    "   /off - перезапись выходного файла без подтверждения;\n"
    "          при отсутствии данного параметра (по умолчанию)\n"
    "          выдается запрос на перезапись существующего файла\n"
    "\n"
    "   /dos - противоположное направление перекодирования: WIN->DOS;\n"
    "          при отсутствии данного параметра (по умолчанию)\n"
    "          направление перекодирования: DOS->WIN\n"
    "\n"
    "   /utf8 - перекодирование в UTF-8 из 866 или 1251 (определяется по "
    "тексту);\n"
    "           файл в UTF-8 перекодируется в 1251, с параметром /dos - в 866\n"
    "\n"
    "   имя исходного файла - обязательный параметр для выполнения "
    "перекодирования\n"
    "\n"
    "   имя выходного файла - необязательный параметр, при его отсутствии\n"
    "                         перезаписывается исходный файл\n"
    "\n";
// The final empty line parts the note from the offer on screen. help_text drops it when the offer
// is left out.
constexpr char kHelpNote[] =
    "Дополнительно: на сайте автора размещены примеры командных сценариев "
    "(bat, cmd)\n"
    "               перекодирования групп файлов с использованием утилиты "
    "kirtran\n"
    "\n";
// There is no closing line break, so the cursor waits after the offer. run_help_screen writes the
// break itself when nothing is read.
constexpr char kHelpOffer[] =
    "Для завершения нажмите [Enter]; для запуска нового окна командной "
    "строки\n"
    "введите [C] и нажмите [Enter] ";
// run_help_screen shows this in kNotStarted when start_command_window fails after a "C" reply.
constexpr char kNoCommandWindow[] =
    "Не удалось открыть новое окно командной строки\n";

}  // namespace text

#endif  // KIRTRAN_CONSOLE_MESSAGES_H_
